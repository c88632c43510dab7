# The zsh completion of marvoconv in a real interactive zsh: each case types a command line and a
# Tab and waits until the completed text shows on the shell's screen.
#   zsh -f zsh-completion-cases.zsh FUNCTION_DIR   (marvoconv on PATH)
zmodload zsh/zpty
zpty shell 'TERM=dumb zsh -f -i'
screen=
# wait_for TEXT: reads the screen until TEXT shows; false after 60 s, when it never did.
wait_for() {
  local line
  integer end=$(( SECONDS + 60 ))
  while (( SECONDS < end )); do
    while zpty -r -t shell line; do screen+=$line; done
    [[ $screen == *"$1"* ]] && return 0
    sleep 0.1
  done
  return 1
}
zpty -w shell "PS1='> '; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D; LISTMAX=1000; print rea''dy"
wait_for ready || { print -r -- "FAIL (zsh): the shell did not start: ${(V)screen}" >&2; exit 1 }
failed=0
# expect KEYS SHOWN: after KEYS (a Tab, or two for a list), SHOWN is on the screen.
expect() {
  screen=
  zpty -w -n shell "$1"
  if ! wait_for "$2"; then
    print -r -- "FAIL (zsh): '${(V)1}' did not show '$2': ${(V)screen}" >&2
    failed=1
  fi
  # Ctrl-U clears the line for the next case.
  zpty -w -n shell $'\C-u'
}
expect $'marvoconv --profile=mpeg-1\t' 'MPEG-1\ Moive\ \(\*.mpg\)'
# zsh redraws only what changed: the "i" typed stays, the rest of the title comes with the quote's end.
expect $'marvoconv -p "ipod video h\t' 'Pod Video H.264  (*.mp4)"'
expect $'marvoconv -p42 --verb\t' '--verbose'
# The numbers of a list in the catalogue's order (9 before 10, as text would not have it), with
# their titles.
expect $'marvoconv -p \t\t' '55  MP4 Change Container Only (*.mp4)'
before_9=${screen%%"9  iPod Touch MPEG-4 (480 x 320)"*}
before_10=${screen%%"10  iPod Touch MPEG-4 (320 x 240)"*}
if [[ $before_9 == $screen || $before_10 == $screen ]] || (( ${#before_9} > ${#before_10} )); then
  print -r -- "FAIL (zsh): the profile list is not in the catalogue's order: ${(V)screen}" >&2
  failed=1
fi
zpty -d shell
exit $failed
