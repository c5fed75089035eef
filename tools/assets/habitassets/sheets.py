"""(filled in below)"""


def build():
    pass
