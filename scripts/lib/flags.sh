# Sourced by the scripts: what every one does with its flags.
#   script_help        prints the script's usage (its header comment, after the #! line) and exits with 0
#   script_refuse ARG  one line naming an argument the script does not take; exits with 2
script_help() {
    awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$0"
    exit 0
}

script_refuse() {
    echo "$(basename "$0"): unknown argument '$1' (see --help)" >&2
    exit 2
}
