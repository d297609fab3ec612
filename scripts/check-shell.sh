#!/usr/bin/env bash
# Fails when shellcheck finds anything in a shell script of the tree: the *.sh files, the files
# that start with a shell's #! line, and the bash completions. A finding that is wrong is
# silenced where it stands, with a directive and its reason.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts=()
while IFS= read -r file; do
    case $file in
    *.sh | packaging/completion/*) scripts+=("$file") ;;
    *) head -n 1 "$file" | grep -qE '^#!.*[/ ](ba|da)?sh( |$)' && scripts+=("$file") ;;
    esac
done < <(find .ci bench packaging scripts tests -type f -not -name '*.py' 2>/dev/null | sort)
shellcheck --external-sources "${scripts[@]}"
echo "check-shell: ${#scripts[@]} shell scripts pass shellcheck"
