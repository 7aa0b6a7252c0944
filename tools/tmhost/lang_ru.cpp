// The bench host's texts in Russian, by their English text. Keep each translation's format conversions
// (%s, %u, ...) in the English text's order; the bench host's tests check that they match.
#include "lang.h"

namespace tmhost {

const UiText uiTextsRussian[] = {
    // The command line (main.cpp): the help of every subcommand, CLI11's words in it, usage errors.
    {"TEXT", "ТЕКСТ"},
    {"INT", "ЦЕЛОЕ"},
    {"UINT", "ЦЕЛОЕ"},
    {"FLOAT", "ЧИСЛО"},
    {"FILE", "ФАЙЛ"},
    {"DIR", "ПАПКА"},
    {"OR", "ИЛИ"},
    {"AND", "И"},
    {"in", "в"},
    {"Usage", "Использование"},
    {"OPTIONS", "ПАРАМЕТРЫ"},
    {"SUBCOMMAND", "ПОДКОМАНДА"},
    {"SUBCOMMANDS", "ПОДКОМАНДЫ"},
    {"REQUIRED", "ОБЯЗАТЕЛЕН"},
    {"Positionals", "Аргументы"},
    {"Env", "Переменная окружения"},
    {"Needs", "Требует"},
    {"Excludes", "Исключает"},
    {"Options", "Параметры"},
    {"Subcommands", "Подкоманды"},
    {"Print this help message and exit", "показать эту справку и выйти"},
    {"%s is required", "%s: обязательный аргумент не указан"},
    {"the following argument was not expected: %s", "лишний аргумент: %s"},
    {"the following arguments were not expected: %s", "лишние аргументы: %s"},
    {"%s: a value is needed", "%s: нужно значение"},
    {"%s: the language is en or ru", "%s: язык — en или ru"},
    {"File does not exist: %s", "Файл не существует: %s"},
    {"tmhost: unknown option %s; did you mean %s?", "tmhost: неизвестный параметр %s; может быть, %s?"},
    {"(%s shows the usage)", "(%s показывает, как запускать)"},
    {"rqbdrv.dll beside tmhost.exe, or in the folder above",
     "rqbdrv.dll рядом с tmhost.exe или в папке выше"},
    {"librqbdrv.so beside tmhost", "librqbdrv.so рядом с tmhost"},
    {"At the prompt on a console: line editing and history of the bench host's own; Ctrl-Z then Enter, or "
     "Ctrl-D, quits. Paths and file names may have any letters. The driver runs on the bench clock, which "
     "starts at this PC's time: time correction moves it, never the PC's clock, unless --allow-clock is "
     "given.",
     "В приглашении на консоли: собственные правка строки и история стендового хоста; Ctrl-Z и Enter или "
     "Ctrl-D — выход. В путях и именах файлов допустимы любые буквы. Драйвер работает на стендовых часах, "
     "которые начинают с времени этого ПК: коррекция времени переводит их, а не часы ПК, если не указан "
     "--allow-clock."},
    {"tmhost: a bench host for the driver (%s)", "tmhost: стендовый хост для драйвера (%s)"},
    {"the language of the bench host's own texts: en (English) or ru (Russian); by default from LC_ALL, "
     "LC_MESSAGES or LANG (on Windows, the user's interface language). The driver's texts follow the host's "
     "language flag (the station's language attribute)",
     "язык собственных текстов стендового хоста: en (английский) или ru (русский); по умолчанию из LC_ALL, "
     "LC_MESSAGES или LANG (в Windows — язык интерфейса пользователя). Тексты драйвера следуют флагу языка "
     "хоста (атрибут language станции)"},
    {"the bench host's version and that of the driver it would load",
     "версия стендового хоста и драйвера, который он загрузил бы"},
    {"with --version: the driver library (default: beside tmhost)",
     "с --version: библиотека драйвера (по умолчанию рядом с tmhost)"},
    {"one JSON object per line (tools/tmhost/events.schema.json)",
     "по объекту JSON в строке (tools/tmhost/events.schema.json)"},
    {"the driver library (default: %s)", "библиотека драйвера (по умолчанию %s)"},
    {"run the driver on the PC's own clock and token, so that its time correction sets the PC's clock "
     "(Windows, "
     "where it otherwise runs on the bench clock; an administrator's console; no effect on Linux)",
     "запустить драйвер на собственных часах и маркере доступа ПК, чтобы коррекция времени ставила часы ПК "
     "(Windows, где иначе он работает на стендовых часах; консоль администратора; в Linux не действует)"},
    {"what the token the driver sees lets it do: granted (the default: an administrator who may set the "
     "clock), "
     "refused (an administrator without the privilege to set it), none (not an administrator: correction "
     "stays "
     "off)",
     "что разрешает маркер доступа, который видит драйвер: granted (по умолчанию: администратор, которому "
     "можно ставить часы), refused (администратор без привилегии ставить их), none (не администратор: "
     "коррекция выключена)"},
    {"show only these: messages, traces, values, results, subscriptions, fields, commands, or a port D,A,P "
     "(repeatable)",
     "показывать только это: messages, traces, values, results, subscriptions, fields, commands или порт "
     "D,A,P (можно повторять)"},
    {"every time packet: device time, PC clock, offset, the driver's decision, the step guard's hold-off, "
     "the "
     "likely cause of a large offset",
     "каждый пакет времени: время устройства, часы ПК, расхождение, решение драйвера, выдержка защиты от "
     "скачков, вероятная причина большого расхождения"},
    {"FILE.pcapng: every packet of every port, both directions (Wireshark, tmhost decode)",
     "ФАЙЛ.pcapng: каждый пакет каждого порта в обе стороны (Wireshark, tmhost decode)"},
    {"FILE.svg: the clock offset of every device over the run, corrections marked, and the values of the "
     "--plot-objects",
     "ФАЙЛ.svg: расхождение часов каждого устройства за время работы с отметками коррекций и значения "
     "--plot-objects"},
    {"A:B:C,...: the objects --plot draws", "A:B:C,...: объекты, которые рисует --plot"},
    {"FILE: every value the host received, for a spreadsheet",
     "ФАЙЛ: каждое значение, полученное хостом, для электронной таблицы"},
    {"[ADDR:]PORT: the commissioning console in a browser, served by tmhost (on 127.0.0.1 unless ADDR; 0 "
     "picks "
     "a free port); the URL is said at start",
     "[АДРЕС:]ПОРТ: пусконаладочная консоль в браузере, которую обслуживает tmhost (на 127.0.0.1, если не "
     "указан АДРЕС; 0 — свободный порт); URL сообщается при запуске"},
    {"the token the console's changes (controls, recording) need; without it one is made up and said at "
     "start",
     "маркер, нужный для изменений из консоли (управление, запись); без него маркер придумывается и "
     "сообщается при запуске"},
    {"the console shows everything and sends nothing", "консоль всё показывает и ничего не отправляет"},
    {"the embedded station against the built-in simulators",
     "встроенная станция против встроенных имитаторов"},
    {"an operator command, run after the demo's own (repeatable)",
     "команда оператора, выполняется после собственных команд демонстрации (можно повторять)"},
    {"run a station file until interrupted, for --seconds, or until its commands are done (--exec, then "
     "those "
     "piped on standard input)",
     "работать по файлу станции до прерывания, --seconds секунд или до конца её команд (--exec, затем "
     "поданных на стандартный ввод)"},
    {"the station file (XML)", "файл станции (XML)"},
    {"stop after this many seconds", "остановиться через столько секунд"},
    {"an operator command, run in turn before the prompt (repeatable)",
     "команда оператора, выполняется по очереди до приглашения (можно повторять)"},
    {"stop at the warnings about the station's <config>: a tag or property the driver never reads, a value "
     "it "
     "reads otherwise than written (exit 2)",
     "остановиться на предупреждениях о <config> станции: тег или свойство, которое драйвер не читает, "
     "значение, которое он читает не так, как написано (код выхода 2)"},
    {"the driver's trace of each packet of a capture", "трассировка драйвера для каждого пакета записи"},
    {"hex packets one a line, or a pcap or pcapng capture (its UDP payloads); - for standard input",
     "шестнадцатеричные пакеты по одному в строке или запись pcap либо pcapng (её данные UDP); - для "
     "стандартного ввода"},
    {"captures: only the datagrams sent to this UDP port (repeatable)",
     "записи: только датаграммы, посланные на этот порт UDP (можно повторять)"},
    {"the time view of every time packet, on the capture's times (decoding runs the driver on a clock of its "
     "own, set from each packet's capture time, never the PC's)",
     "разбор времени для каждого пакета времени по временам записи (при разборе драйвер работает на своих "
     "часах, которые ставятся по времени записи каждого пакета, а не на часах ПК)"},
    {"the RQ-BUS password of the captured devices", "пароль RQ-BUS записанных устройств"},
    {"do not check RQ-BUS check words", "не проверять контрольные слова RQ-BUS"},
    {"one simulated field device on a UDP socket; field actions (status 3 on, clock +2h, silent on, ...) one "
     "a "
     "line on its standard input (help lists them)",
     "одно имитируемое полевое устройство на сокете UDP; полевые действия (status 3 on, clock +2h, silent "
     "on, ...) по одному в строке на его стандартном вводе (help их перечисляет)"},
    {"rqbus or xalt", "rqbus или xalt"},
    {"HOST:PORT it listens on", "ХОСТ:ПОРТ, на котором оно слушает"},
    {"HOST:PORT of the bench host's port", "ХОСТ:ПОРТ порта стендового хоста"},
    {"stop after this many seconds (default: until interrupted)",
     "остановиться через столько секунд (по умолчанию — до прерывания)"},
    {"KEY=VALUE, a setting of the simulated device (repeatable)",
     "КЛЮЧ=ЗНАЧЕНИЕ, настройка имитируемого устройства (можно повторять)"},
    {"one JSON object per line", "по объекту JSON в строке"},
    {"the usage of tmhost or of one subcommand", "как запускать tmhost или одну подкоманду"},
    {"demo, run, decode or simulate", "demo, run, decode или simulate"},
    {"tmhost: unknown subcommand \"%s\" (demo, run, decode, simulate or help)",
     "tmhost: неизвестная подкоманда «%s» (demo, run, decode, simulate или help)"},
    {"tmhost: unknown subcommand \"%s\"; did you mean %s? (demo, run, decode, simulate or help)",
     "tmhost: неизвестная подкоманда «%s»; может быть, %s? (demo, run, decode, simulate или help)"},
    {"tmhost: a subcommand is needed: demo, run, decode, simulate or help\n(tmhost --help shows the usage)",
     "tmhost: нужна подкоманда: demo, run, decode, simulate или help\n(tmhost --help показывает, как "
     "запускать)"},
    {"tmhost: --version stands alone (tmhost --version [--driver LIB])",
     "tmhost: --version указывается отдельно (tmhost --version [--driver БИБЛИОТЕКА])"},
    {"tmhost: no subcommand \"%s\" (demo, run, decode or simulate)",
     "tmhost: нет подкоманды «%s» (demo, run, decode или simulate)"},
    {"tmhost: --clock-rights is for the bench clock; with --allow-clock the PC's own token decides",
     "tmhost: --clock-rights — для стендовых часов; с --allow-clock решает собственный маркер доступа ПК"},
    {"tmhost: --web-token and --web-read-only go with --web [ADDR:]PORT",
     "tmhost: --web-token и --web-read-only указываются вместе с --web [АДРЕС:]ПОРТ"},
    {"tmhost: decode --allow-clock: decoding never sets a clock (it runs the driver on a clock of its own, "
     "set "
     "from the capture's times)\n(tmhost decode --help shows the usage)",
     "tmhost: decode --allow-clock: разбор никогда не ставит часы (драйвер работает на своих часах, которые "
     "ставятся по временам записи)\n(tmhost decode --help показывает, как запускать)"},
    {"tmhost: stopped: %s", "tmhost: остановлен: %s"},
    {"tmhost: stopped by an unexpected error", "tmhost: остановлен непредвиденной ошибкой"},
    {"English", "русский"},
};
const size_t uiTextsRussianCount = sizeof uiTextsRussian / sizeof uiTextsRussian[0];

} // namespace tmhost
