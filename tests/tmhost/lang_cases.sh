# shellcheck shell=bash
# Sourced by tmhost_test.sh and tmhost_wine_test.sh: the bench host in Russian (--lang ru, or by default
# from the environment: LANG on Linux, the user's interface language Wine takes from it): the help of a
# subcommand, usage errors, a station error and a warning with their FILE:LINE, the simulators' field actions,
# and the driver's own language, which the station sets and the start names. Needs WORK, EXAMPLES, TMHOST (the
# program or a function) and checks.sh.

lang_run() { # name, then the arguments; the environment's language is English unless the caller sets one
    local name=$1
    shift
    LC_ALL= LC_MESSAGES= "$TMHOST" "$@" > "$WORK/$name.txt" 2>&1
}

lang_run ru-run-help --lang ru run --help
status ru-run-help 0 $?
check ru-run-help "$WORK/ru-run-help.txt" "Использование: tmhost run [ПАРАМЕТРЫ] station"
check ru-run-help "$WORK/ru-run-help.txt" "  station ТЕКСТ:ФАЙЛ ОБЯЗАТЕЛЕН"
check ru-run-help "$WORK/ru-run-help.txt" "  --seconds ЦЕЛОЕ:ЦЕЛОЕ в [1 - 31536000]"
check ru-run-help "$WORK/ru-run-help.txt" "  -h,--help                   показать эту справку и выйти"
check ru-run-help "$WORK/ru-run-help.txt" "  --lang ТЕКСТ:{en,ru}        язык собственных текстов стендового хоста"
absent ru-run-help "$WORK/ru-run-help.txt" "Options"
lang_run ru-demo-help demo --lang ru --help
check ru-demo-help "$WORK/ru-demo-help.txt" "встроенная станция против встроенных имитаторов"
check ru-demo-help "$WORK/ru-demo-help.txt" "Использование: tmhost demo [ПАРАМЕТРЫ]"
# Wine takes the interface language from the C library's locale (checks.sh: russian_locale).
if [ -z "${ON_WINE:-}" ] || russian_locale; then
    in_russian lang_run ru-default help run
    check ru-default "$WORK/ru-default.txt" "Использование: tmhost run [ПАРАМЕТРЫ] station"
    in_russian lang_run ru-lang-en --lang en run --help
    check ru-lang-en "$WORK/ru-lang-en.txt" "Usage: tmhost run [OPTIONS] station"
else
    echo "FAIL: ru-default: no Russian locale (localedef -i ru_RU -f UTF-8: the locales package)"
    failures=$((failures + 1))
fi
lang_run ru-bad-lang --lang xx run --help
status ru-bad-lang 2 $?
check ru-bad-lang "$WORK/ru-bad-lang.txt" "tmhost: --lang: xx not in {en,ru}"

case_station ru-unknown '<station>\n  <prt d="1" a="1" p="1"/>\n</station>\n'
lang_run ru-unknown --lang ru run "$WORK/ru-unknown.xml" --secs 3
status ru-unknown-option 2 $?
check ru-unknown-option "$WORK/ru-unknown.txt" "tmhost: неизвестный параметр --secs; может быть, --seconds?"
check ru-unknown-option "$WORK/ru-unknown.txt" "(tmhost run --help показывает, как запускать)"
lang_run ru-version --lang ru --version
status ru-version 0 $?
check ru-version "$WORK/ru-version.txt" "драйвер "
absent ru-version "$WORK/ru-version.txt" "driver "

# CLI11's usage errors in their Russian words, the names and values as given; in English as CLI11 has them.
while IFS='|' read -r name english russian args; do
    # shellcheck disable=SC2086 # the arguments are words
    lang_run "ru-$name" --lang ru $args
    status "ru-$name" 2 $?
    check "ru-$name" "$WORK/ru-$name.txt" "tmhost: $russian"
    # shellcheck disable=SC2086
    lang_run "en-$name" --lang en $args
    status "en-$name" 2 $?
    check "en-$name" "$WORK/en-$name.txt" "tmhost: $english"
done << EOF
required|station is required|station: обязательный аргумент не указан|run
extra|The following argument was not expected: extra1|лишний аргумент: extra1|run $WORK/ru-unknown.xml extra1
range|--seconds: Value 0 not in range 1 to 31536000|--seconds: значение 0 вне диапазона от 1 до 31536000|run $WORK/ru-unknown.xml --seconds 0
no-value|--seconds: 1 required INT:INT in [1 - 31536000] missing|--seconds: нужно значений: 1 (ЦЕЛОЕ:ЦЕЛОЕ в [1 - 31536000])|run $WORK/ru-unknown.xml --seconds
member|--clock-rights: foo not in {granted,refused,none}|--clock-rights: foo — не из {granted,refused,none}|run $WORK/ru-unknown.xml --clock-rights foo
checks|capture: (File does not exist: no-such) OR (no-such not in {-})|capture: (Файл не существует: no-such) ИЛИ (no-such — не из {-})|decode no-such
EOF
lang_run ru-unknown run --lang ru "$WORK/ru-unknown.xml"
status ru-unknown 2 $?
check ru-unknown "$WORK/ru-unknown.txt" "ru-unknown.xml:2: неизвестный элемент <prt> в <station>; может быть, <port>?"

# The simulators' field actions: the reply and an error in the bench host's language, the device's numbers as
# they are; in English as before.
field_acts=(--exec "field 16,1,1 status 2 on" --exec "field 16,1,1 status 99 on" --exec "field 16,1,2 control refuse"
    --exec quit)
lang_run ru-field --lang ru run "$EXAMPLES/simulated.xml" "${field_acts[@]}"
status ru-field 2 $? # a command of --exec failed
check ru-field "$WORK/ru-field.txt" "16,1,1 поле: ТС 2 удерживается во ВКЛ"
check ru-field "$WORK/ru-field.txt" "поле 16,1,1: status 99: у этого устройства нет ТС с таким номером (оно передаёт 1,2,3,4)"
check ru-field "$WORK/ru-field.txt" "поле 16,1,2: control: блок KORVEN-IP-T не принимает ТУ"
lang_run en-field --lang en run "$EXAMPLES/simulated.xml" "${field_acts[@]}"
status en-field 2 $?
check en-field "$WORK/en-field.txt" "16,1,1 field: status 2 held ON"
check en-field "$WORK/en-field.txt" "field 16,1,1: status 99: no status of that number on this device (it sends 1,2,3,4)"
check en-field "$WORK/en-field.txt" "field 16,1,2: control: a KORVEN-IP-T unit takes no controls"

# The driver speaks the station's language (the host's language flag), the bench host its own.
case_station ru-driver '<station language="ru">\n  <port d="16" a="1" p="1">\n    <transport kind="none"/>\n    <config>\n      <TMO_QRBUS qrbBaseTMA="3:7"/>\n    </config>\n  </port>\n</station>\n'
lang_run ru-driver --lang ru run "$WORK/ru-driver.xml" --exec quit
status ru-driver 0 $?
check ru-driver "$WORK/ru-driver.txt" "ru-driver.xml:5: предупреждение: ни один вид устройств не читает \`qrbBaseTMA\` в <TMO_QRBUS>; может быть, \`qrbBaseTma\`?"
check ru-driver "$WORK/ru-driver.txt" "язык драйвера: русский (флаг языка хоста)"
lang_run en-driver --lang en run "$WORK/ru-driver.xml" --exec quit
lang_run ru-driver-json --lang ru run "$WORK/ru-driver.xml" --json --exec quit
check ru-driver-json "$WORK/ru-driver-json.txt" '"text":"no device kind reads `qrbBaseTMA` in <TMO_QRBUS>; did you mean `qrbBaseTma`?"'
check en-driver "$WORK/en-driver.txt" "driver language: Russian (host's language flag)"
sed -e 's/language="ru"/language="fr"/' "$WORK/ru-driver.xml" > "$WORK/ru-driver-bad.xml"
lang_run ru-driver-bad --lang ru run "$WORK/ru-driver-bad.xml"
status ru-driver-bad 2 $?
check ru-driver-bad "$WORK/ru-driver-bad.txt" "ru-driver-bad.xml:1: неверное language=\"fr\" (en или ru"
