clear 2>/dev/null || printf '\033[H\033[2J'
today=$(date '+%A %d %B %Y, %H:%M')
system=$(uname -sr)
echo
echo '    +--------------------------------------------------------+'
echo '    |                                                        |'
echo '    |   Hello from HELLO.BAT, a batch file chapter.          |'
echo '    |                                                        |'
printf '    |   Today is %-43.43s |\n' "$today"
printf '    |   This system: %-39.39s |\n' "$system"
echo '    |                                                        |'
echo '    |   quire handed the terminal to command.com, which      |'
echo '    |   runs this file with sh. When it ends, quire takes    |'
echo '    |   the terminal back and shows the menu again.          |'
echo '    |                                                        |'
echo '    +--------------------------------------------------------+'
echo
printf '    Press Enter to return to quire '
read -r _
