# SPDX-License-Identifier: MIT
# bash completion for tarnwick and tarnwick-tray.
#
# One table entry per command: its options, and whether it takes ports. A new command or
# option is a new word here; nothing else changes.

_tarnwick_commands="list kill settings"
_tarnwick_global_options="-h --help -V --version"
declare -A _tarnwick_command_options=(
    [list]="--json"
    [kill]="--all --dry-run"
    [settings]=""
)
# Commands whose other words are port numbers.
_tarnwick_port_commands=" kill "

_tarnwick()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "$_tarnwick_commands $_tarnwick_global_options" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[1]}
    [[ -v "_tarnwick_command_options[$command]" ]] || return
    local options="" word used
    # Each option once.
    for word in ${_tarnwick_command_options[$command]}; do
        used=0
        for ((i = 2; i < COMP_CWORD; i++)); do
            [[ ${COMP_WORDS[i]} == "$word" ]] && used=1
        done
        ((used)) || options+=" $word"
    done
    if [[ $cur == -* || $_tarnwick_port_commands != *" $command "* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    fi
    # Ports are numbers the user types; nothing to offer for them.
}

_tarnwick_tray()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=($(compgen -W "--background -h --help -V --version" -- "$cur"))
}

complete -F _tarnwick tarnwick
complete -F _tarnwick_tray tarnwick-tray
