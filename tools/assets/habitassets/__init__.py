"""Drawing, packing and sound helpers of the habitgame asset generator."""
