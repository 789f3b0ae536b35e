#!/usr/bin/env bash
# Prints the deb822 stanza of a deb-src entry for Debian bookworm (component main), made from the
# machine's own apt sources: the mirror (URIs) and the keyring (Signed-By) of the first enabled
# `deb` entry whose suites include bookworm itself and whose components include main, so that a
# machine behind its own mirror or proxy fetches the sources from there too. Trusted and
# Check-Valid-Until are carried over as well: they decide whether apt accepts that mirror's Release.
# Without such an entry it prints what it looked for, and where, and exits with status 1.
#
#   scripts/windows/bookworm-source.sh [apt-dir]     (default: /etc/apt)
#
# The files are read in apt's order: sources.list, then sources.list.d/ by name; there only
# *.list (one-line form) and *.sources (deb822) count, with the names apt accepts.
set -euo pipefail

APT_DIR="${1:-/etc/apt}"
APT_DIR="${APT_DIR%/}"
[ -n "$APT_DIR" ] || APT_DIR=/

# The entry found: its URIs (space-separated), its Signed-By (verbatim, may be several lines, the
# second and later ones indented as deb822 continuation lines), Trusted, Check-Valid-Until
found=0
found_uris=""
found_signed_by=""
found_trusted=""
found_check_valid_until=""

has_word() { # has_word <word> <list...>
    local word="$1" w
    shift
    for w in "$@"; do [ "$w" = "$word" ] && return 0; done
    return 1
}

# A value that may go on over continuation lines, its words on one line
one_line() {
    local -a w
    read -d '' -ra w <<<"$1" || true
    printf '%s' "${w[*]}"
}

# apt's own reading of a boolean option (only "no" and its kin switch a stanza off)
is_false() {
    case "${1,,}" in no | false | without | off | disable) return 0 ;; *) return 1 ;; esac
}

# URIs the source packages can come from: a CD-ROM entry carries none
usable_uris() {
    local u out=""
    for u in "$@"; do
        case "$u" in cdrom:*) ;; *) out+="${out:+ }$u" ;; esac
    done
    printf '%s' "$out"
}

# Considers an entry: types, suites, components and URIs as lists separated by white space
consider() { # consider <types> <suites> <components> <uris> <signed-by> <trusted> <check-valid-until>
    [ "$found" -eq 0 ] || return 0
    local -a types suites components uris
    read -ra types <<<"$(one_line "$1")"
    read -ra suites <<<"$(one_line "$2")"
    read -ra components <<<"$(one_line "$3")"
    read -ra uris <<<"$(one_line "$4")"
    has_word deb "${types[@]}" || return 0
    has_word bookworm "${suites[@]}" || return 0
    has_word main "${components[@]}" || return 0
    local usable
    usable="$(usable_uris "${uris[@]}")"
    [ -n "$usable" ] || return 0
    found=1
    found_uris="$usable"
    found_signed_by="$5"
    found_trusted="$6"
    found_check_valid_until="$7"
}

# One-line form: deb [option=value ...] uri suite component...
read_list_file() {
    local file="$1" line rest options type
    local -a words opts
    while IFS= read -r line || [ -n "$line" ]; do
        line="${line%%#*}"
        line="${line//$'\r'/}"
        read -ra words <<<"$line"
        [ "${#words[@]}" -gt 0 ] || continue
        type="${words[0]}"
        rest="${line#*"$type"}"
        options=""
        if [[ "$rest" =~ ^[[:space:]]*\[([^]]*)\](.*)$ ]]; then
            options="${BASH_REMATCH[1]}"
            rest="${BASH_REMATCH[2]}"
        fi
        read -ra words <<<"$rest"
        [ "${#words[@]}" -ge 3 ] || continue
        local signed_by="" trusted="" check_valid_until="" opt
        read -ra opts <<<"$options"
        for opt in "${opts[@]}"; do
            case "$opt" in
                signed-by=*) signed_by="${opt#*=}" ;;
                trusted=*) trusted="${opt#*=}" ;;
                check-valid-until=*) check_valid_until="${opt#*=}" ;;
            esac
        done
        consider "$type" "${words[1]}" "${words[*]:2}" "${words[0]}" \
            "$signed_by" "$trusted" "$check_valid_until"
    done <"$file"
}

# deb822 form: stanzas separated by blank lines; '#' lines are comments; field names are read
# without regard to case; a line starting with white space continues the field before it
read_sources_file() {
    local file="$1" line key=""
    local -A fields=()
    while IFS= read -r line || [ -n "$line" ]; do
        line="${line%$'\r'}"
        if [[ "$line" =~ ^[[:space:]]*$ ]]; then
            end_stanza
        elif [[ "$line" == '#'* ]]; then
            :
        elif [[ "$line" =~ ^[[:space:]] ]]; then
            [ -z "$key" ] || fields[$key]+=$'\n'"$line"
        elif [[ "$line" =~ ^([^:[:space:]]+):[[:space:]]*(.*[^[:space:]])?[[:space:]]*$ ]]; then
            key="${BASH_REMATCH[1],,}"
            fields[$key]="${BASH_REMATCH[2]}"
        else
            key=""
        fi
    done <"$file"
    end_stanza
}

# Ends the stanza read so far (the fields and key of read_sources_file)
end_stanza() {
    if [ "${#fields[@]}" -gt 0 ] && ! is_false "$(one_line "${fields[enabled]:-yes}")"; then
        consider "${fields[types]:-}" "${fields[suites]:-}" "${fields[components]:-}" \
            "${fields[uris]:-}" "${fields[signed-by]:-}" "$(one_line "${fields[trusted]:-}")" \
            "$(one_line "${fields[check-valid-until]:-}")"
    fi
    fields=()
    key=""
}

set -f # the lists above are split on white space, never expanded as file names
files=()
[ -f "$APT_DIR/sources.list" ] && files+=("$APT_DIR/sources.list")
if [ -d "$APT_DIR/sources.list.d" ]; then
    while IFS= read -r name; do
        [ -f "$APT_DIR/sources.list.d/$name" ] && files+=("$APT_DIR/sources.list.d/$name")
    done < <(LC_ALL=C ls -1 "$APT_DIR/sources.list.d" | LC_ALL=C grep -E '^[A-Za-z0-9_.-]+\.(list|sources)$' || true)
fi

for file in "${files[@]}"; do
    [ -r "$file" ] || continue
    case "$file" in
        *.sources) read_sources_file "$file" ;;
        *) read_list_file "$file" ;;
    esac
    [ "$found" -eq 0 ] || break
done

if [ "$found" -eq 0 ]; then
    echo "no enabled 'deb' entry for the suite bookworm with the component main in $APT_DIR/sources.list" \
        "or $APT_DIR/sources.list.d/*.list, *.sources: its mirror (URIs) and keyring (Signed-By)" \
        "would give the deb-src entry for bookworm that apt-get source needs" >&2
    exit 1
fi

echo "Types: deb-src"
echo "URIs: $found_uris"
echo "Suites: bookworm"
echo "Components: main"
if [ -n "$found_signed_by" ]; then
    first="${found_signed_by%%$'\n'*}"
    echo "Signed-By:${first:+ $first}"
    # more lines (a key block of its own): the continuation lines as they stand, their indent
    # and the lone '.' of an empty line kept
    [ "$first" = "$found_signed_by" ] || printf '%s\n' "${found_signed_by#*$'\n'}"
fi
[ -z "$found_trusted" ] || echo "Trusted: $found_trusted"
[ -z "$found_check_valid_until" ] || echo "Check-Valid-Until: $found_check_valid_until"
