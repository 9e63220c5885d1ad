# bash completion for pendra-view, pendra-plot and pendra-render  -*- shell-script -*-
#
# The options come from the program's own --help (the lines under
# "Options:"), each offered once; an option shown with a value (<FILE>, WxH)
# takes one, and the file options complete the files they name.

_pendra_program()
{
    local cur prev words cword
    _init_completion || return

    local program=${words[0]} help
    help=$(QT_QPA_PLATFORM=offscreen "$program" --help 2>/dev/null)

    case $prev in
        -o | --output)
            case ${program##*/} in
                pendra-plot) _filedir '@(png|svg|pdf)' ;;
                *) _filedir png ;;
            esac
            return
            ;;
        --calibration-file | --script)
            _filedir xml
            return
            ;;
        --record | --save-script)
            _filedir
            return
            ;;
    esac
    # Any other option shown with a value takes one of its own.
    if [[ $prev == -* ]] && grep -qE -- "^ +(-[a-zA-Z], )?$prev(,| +)(<|[A-Z])" <<<"$help"; then
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(awk '/^Options:/ { inside = 1; next }
                                       inside && /^[^ ]/ { inside = 0 }
                                       inside' <<<"$help" | _parse_help - | sort -u)" -- "$cur"))
        return
    fi
    case ${program##*/} in
        pendra-plot) _filedir '@(csv|h5|hdf5)' ;;
        pendra-render) ;;
        *) _filedir ;;
    esac
} &&
    complete -F _pendra_program pendra-view pendra-plot pendra-render

# ex: filetype=sh
