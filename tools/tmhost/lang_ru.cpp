// The bench host's texts in Russian, by their English text. Keep each translation's format conversions
// (%s, %u, ...) in the English text's order; the bench host's tests check that they match.
#include "lang.h"

namespace tmhost {

// The left side must equal the text at its place of use character for character, including the
// spaces where a long literal is split over lines; after a change on one side only, the lookup
// misses and English is shown. Arguments arrive in English order, so in `bad %s="%s" (a number
// from %lld to %lld)` a swapped %s and %lld would read a number as a pointer. Short keys such as
// "on" or "in" have one translation for all their uses. Singular and plural "warning" rows share a
// wording with the count last, as Russian nouns change with the number. Words to be typed, such as
// `silent off`, stay untranslated.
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
    {"The following argument was not expected: %s", "лишний аргумент: %s"},
    {"The following arguments were not expected: %s", "лишние аргументы: %s"},
    {"%s: 1 required TEXT missing", "%s: нужно значение"},
    {"%s not in {en,ru}", "%s: язык — en или ru"},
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
    // Station files (station.cpp): errors, each after its FILE:LINE.
    {"HOST:PORT, such as 127.0.0.1:47101", "ХОСТ:ПОРТ, например 127.0.0.1:47101"},
    {"the host must be a numeric IPv4 address such as 127.0.0.1, or localhost",
     "хост должен быть числовым адресом IPv4, например 127.0.0.1, или localhost"},
    {"the port must be a number from 1 to 65535", "порт должен быть числом от 1 до 65535"},
    {"text \"%s\" in <%s> (it holds elements and attributes only)",
     "текст «%s» в <%s> (здесь бывают только элементы и атрибуты)"},
    {"unknown attribute `%s` of <%s>; did you mean `%s`?",
     "неизвестный атрибут `%s` у <%s>; может быть, `%s`?"},
    {"unknown attribute `%s` of <%s> (it takes none)",
     "неизвестный атрибут `%s` у <%s> (у него нет атрибутов)"},
    {"unknown attribute `%s` of <%s> (it takes %s)", "неизвестный атрибут `%s` у <%s> (допустимы: %s)"},
    {"unknown element <%s> in <%s>", "неизвестный элемент <%s> в <%s>"},
    {"unknown element <%s> in <%s>; did you mean <%s>?",
     "неизвестный элемент <%s> в <%s>; может быть, <%s>?"},
    {"<%s> needs %s=\"...\"", "<%s> требует %s=\"...\""},
    {"bad %s=\"%s\" (a number from %lld to %lld, without leading zeros)",
     "неверное %s=\"%s\" (число от %lld до %lld без ведущих нулей)"},
    {"bad %s=\"%s\" (a number from %lld to %lld)", "неверное %s=\"%s\" (число от %lld до %lld)"},
    {"%s holds %s, which code page 1251 cannot hold (the driver takes its texts in windows-1251)",
     "%s содержит %s, которого нет в кодовой странице 1251 (драйвер принимает тексты в windows-1251)"},
    {"the tag <%s>", "тег <%s>"},
    {"the name `%s`", "имя `%s`"},
    {"<transport> needs kind=\"...\" (sim-rqbus, sim-xalt, udp or none)",
     "<transport> требует kind=\"...\" (sim-rqbus, sim-xalt, udp или none)"},
    {"<transport> holds no elements", "в <transport> не бывает элементов"},
    {"udp transport needs local=\"host:port\" and remote=\"host:port\"",
     "транспорт udp требует local=\"хост:порт\" и remote=\"хост:порт\""},
    {"bad local endpoint \"%s\" (%s)", "неверный локальный адрес «%s» (%s)"},
    {"bad remote endpoint \"%s\" (%s)", "неверный удалённый адрес «%s» (%s)"},
    {"unknown transport \"%s\" (sim-rqbus, sim-xalt, udp or none)",
     "неизвестный транспорт «%s» (sim-rqbus, sim-xalt, udp или none)"},
    {"unknown transport \"%s\" (sim-rqbus, sim-xalt, udp or none; did you mean %s?)",
     "неизвестный транспорт «%s» (sim-rqbus, sim-xalt, udp или none; может быть, %s?)"},
    {"<objects> holds no elements", "в <objects> не бывает элементов"},
    {"<objects> needs class=\"status\" or class=\"analog\"",
     "<objects> требует class=\"status\" или class=\"analog\""},
    {"unknown object class \"%s\" (status or analog)", "неизвестный класс объектов «%s» (status или analog)"},
    {"<objects> needs numbers=\"...\"", "<objects> требует numbers=\"...\""},
    {"bad numbers=\"%s\" (numbers and ranges from 0 to 65535 such as 1-8,12; an empty item)",
     "неверное numbers=\"%s\" (числа и диапазоны от 0 до 65535, например 1-8,12; пустой элемент)"},
    {"bad numbers=\"%s\" (numbers and ranges from 0 to 65535 such as 1-8,12; \"%s\" is not one)",
     "неверное numbers=\"%s\" (числа и диапазоны от 0 до 65535, например 1-8,12; «%s» — не число и не "
     "диапазон)"},
    {"more than %zu configured objects in the station (the bench host keeps %zu at most)",
     "больше %zu настроенных объектов в станции (стендовый хост хранит не больше %zu)"},
    {"a second <transport> in <port> (one per port)", "второй <transport> в <port> (по одному на порт)"},
    {"a second <config> in <port> (one per port)", "второй <config> в <port> (по одному на порт)"},
    {"<port> needs a <transport> (kind sim-rqbus, sim-xalt, udp or none)",
     "<port> требует <transport> (kind sim-rqbus, sim-xalt, udp или none)"},
    {"the file is UTF-16 text; save the file as UTF-8", "файл — текст UTF-16; сохраните файл в UTF-8"},
    {"a NUL byte (a station file is XML text)", "байт NUL (файл станции — текст XML)"},
    {"byte 0x98, which is no character of windows-1251",
     "байт 0x98, который не является символом windows-1251"},
    {"the encoding \"%s\" is not read (UTF-8 or windows-1251); save the file as UTF-8",
     "кодировка «%s» не читается (UTF-8 или windows-1251); сохраните файл в UTF-8"},
    {"byte %s is not UTF-8; save the file as UTF-8, or declare its code page: <?xml version=\"1.0\" "
     "encoding=\"windows-1251\"?>",
     "байт %s — не UTF-8; сохраните файл в UTF-8 или объявите его кодовую страницу: <?xml version=\"1.0\" "
     "encoding=\"windows-1251\"?>"},
    {"XML syntax error (%s)", "синтаксическая ошибка XML (%s)"},
    {"the file holds no element; the root element must be <station>",
     "в файле нет элементов; корневым элементом должен быть <station>"},
    {"the root element must be <station>", "корневым элементом должен быть <station>"},
    {"a second root element <%s> (a file holds one <station>)",
     "второй корневой элемент <%s> (в файле один <station>)"},
    {"bad language=\"%s\" (en or ru: the language of the driver's texts, as the host's language flag selects "
     "it)",
     "неверное language=\"%s\" (en или ru: язык текстов драйвера, как его выбирает флаг языка хоста)"},
    {"more than %zu ports (the bench host serves %zu at most)",
     "больше %zu портов (стендовый хост обслуживает не больше %zu)"},
    {"port d=%u a=%d p=%d again (first on line %d)", "порт d=%u a=%d p=%d повторяется (впервые в строке %d)"},
    {"the station has no <port>", "в станции нет <port>"},
    {"cannot read the file", "не удаётся прочитать файл"},
    // Warnings about a station's <config> (driver_config.cpp, session.cpp).
    {"warning: ", "предупреждение: "},
    {"tmhost: %s: %zu more warnings", "tmhost: %s: ещё предупреждений: %zu"},
    {"tmhost: --strict: the station is not run (%zu warning)",
     "tmhost: --strict: станция не запускается (предупреждений: %zu)"},
    {"tmhost: --strict: the station is not run (%zu warnings)",
     "tmhost: --strict: станция не запускается (предупреждений: %zu)"},
    {"frames without check words", "кадры без контрольных слов"},
    {"check words on", "контрольные слова включены"},
    {"the node makes no control", "узел не создаёт команду управления"},
    {"an additional control", "дополнительная команда управления"},
    {"an ordinary control", "обычная команда управления"},
    {"the node is skipped", "узел пропускается"},
    {"the driver reads only its first %d characters", "драйвер читает только первые %d символов"},
    {"an empty text gives no character: %s", "пустой текст не даёт символа: %s"},
    {"only the first character counts: %s", "значим только первый символ: %s"},
    {"`%s` means %s", "`%s` означает: %s"},
    {"on", "включено"},
    {"off", "выключено"},
    {"neither + nor -: the default applies (%s)", "ни +, ни -: действует значение по умолчанию (%s)"},
    {"no number: the default applies", "не число: действует значение по умолчанию"},
    {"the driver reads %s and ignores \"%s\"", "драйвер читает %s и пропускает «%s»"},
    {"the driver reads %u (a sign counts modulo 2^32)", "драйвер читает %u (знак считается по модулю 2^32)"},
    {"the driver reads %u", "драйвер читает %u"},
    {"beyond 32 bits: the driver reads 4294967295", "больше 32 бит: драйвер читает 4294967295"},
    {"%u is above %u: %s", "%u больше %u: %s"},
    {"no base address (a:b, a 0..255, b 1..255): not configured",
     "не базовый адрес (a:b, a 0..255, b 1..255): не настроено"},
    {"no object address (a:b:c, a 0..255, b 1..255, c 1..65534): not configured",
     "не адрес объекта (a:b:c, a 0..255, b 1..255, c 1..65534): не настроено"},
    {"no control address: the driver reads the object number %u under qrbBaseTma",
     "не адрес команды управления: драйвер читает номер объекта %u под qrbBaseTma"},
    {"no control address: the control can never be commanded",
     "не адрес команды управления: команду никогда не удастся подать"},
    {"no unit address as FACECC010203 or FA:CE:CC:01:02:03 writes one (the driver reads what it can, or sets "
     "no "
     "filter)",
     "не адрес блока, какой пишут как FACECC010203 или FA:CE:CC:01:02:03 (драйвер читает, что может, или не "
     "ставит фильтр)"},
    {"the driver reads %s only in <%s>", "драйвер читает %s только в <%s>"},
    {"the driver reads %s only as a device node of the port",
     "драйвер читает %s только как узел устройства порта"},
    {"the driver reads no nodes in <%s>: %s is ignored", "драйвер не читает узлов в <%s>: %s пропускается"},
    {"%s in <%s>", "%s в <%s>"},
    {"no device kind reads %s (%s)", "ни один вид устройств не читает %s (%s)"},
    {"no device kind reads %s; did you mean <%s>?", "ни один вид устройств не читает %s; может быть, <%s>?"},
    {"the driver reads `%s` in <%s>, not in %s", "драйвер читает `%s` в <%s>, а не в %s"},
    {"no device kind reads `%s` in %s", "ни один вид устройств не читает `%s` в %s"},
    {"no device kind reads `%s` in %s; did you mean `%s`?",
     "ни один вид устройств не читает `%s` в %s; может быть, `%s`?"},
    {"a second <%s> in the port: the driver ignores it (first on line %d)",
     "второй <%s> в порту: драйвер его пропускает (впервые в строке %d)"},
    // The driver's language, said at start (driver_lang.cpp).
    {"driver language: Russian (host's language flag)", "язык драйвера: русский (флаг языка хоста)"},
    {"driver language: English (host's language flag)", "язык драйвера: английский (флаг языка хоста)"},
    // Reading captures (capture_read.cpp, capture_text.cpp) and filters (output.cpp).
    {"not a hex packet: a line of more than 1 MiB", "не шестнадцатеричный пакет: строка длиннее 1 МиБ"},
    {"not a hex packet: %s", "не шестнадцатеричный пакет: %s"},
    {"cannot read the capture", "не удаётся прочитать запись"},
    {"cannot keep a copy of the capture in the temporary folder",
     "не удаётся сохранить копию записи во временной папке"},
    {"not a readable capture: %s", "запись не читается: %s"},
    {"link type %d (%s) is not read: IP over Ethernet, loopback, raw IP or Linux cooked captures are",
     "канальный уровень %d (%s) не читается: читаются записи IP через Ethernet, loopback, чистый IP и Linux "
     "cooked"},
    {"the capture ends inside a packet: %s", "запись обрывается внутри пакета: %s"},
    {"not a well-formed IP/UDP packet", "не правильный пакет IP/UDP"},
    {"cut short by the capture (%u of %u bytes)", "обрезан при записи (%u из %u байт)"},
    {"not a time stamp or hex bytes: \"%s\" at column %zu",
     "не отметка времени и не шестнадцатеричные байты: «%s» в столбце %zu"},
    {"not a hex digit: '%c' at column %zu", "не шестнадцатеричная цифра: '%c' в столбце %zu"},
    {"an odd number of hex digits", "нечётное число шестнадцатеричных цифр"},
    {"a time stamp and no bytes", "отметка времени без байтов"},
    // The prompt's commands and their replies (commands.cpp, field_commands.cpp, console*.cpp, text.cpp).
    {"operator: %s", "оператор: %s"},
    {"the receiver record failed the host's checks", "запись получателя не прошла проверки хоста"},
    {"usage: %s SECONDS (0 to 86400)", "использование: %s СЕКУНДЫ (от 0 до 86400)"},
    {"%s; advance N moves %s N s on; field actions on a built-in simulator: %s",
     "%s; advance N переводит %s на N с вперёд; полевые действия на встроенном имитаторе: %s"},
    {"usage: link D,A,P STATE (0 down, other values up)",
     "использование: link D,A,P СОСТОЯНИЕ (0 — связь потеряна, другие значения — есть)"},
    {"no port %s", "нет порта %s"},
    {"usage: fill D,A,P,... (a node address as describe shows it)",
     "использование: fill D,A,P,... (адрес узла, как его показывает describe)"},
    {"usage: control A:B:C on|off [ref]", "использование: control A:B:C on|off [номер]"},
    {"bad reference \"%s\"", "неверный номер «%s»"},
    {"unknown command \"%s\" (help lists them)", "неизвестная команда «%s» (help их перечисляет)"},
    {"usage: clock [+|-]N[ms|s|h|w] (moves the device clock: +2h, -1500, 1024w) or clock reset",
     "использование: clock [+|-]N[ms|s|h|w] (переводит часы устройства: +2h, -1500, 1024w) или clock reset"},
    {"clock %s: the device clock would be more than %lld s off the real one",
     "clock %s: часы устройства ушли бы от настоящих больше чем на %lld с"},
    {"clock moved %s: the device clock now runs %s off the real one (skew %lld)",
     "часы переведены на %s: часы устройства теперь идут с отклонением %s от настоящих (сдвиг %lld)"},
    {"usage: jitter MS (0 to %lld: each time packet delayed up to MS)",
     "использование: jitter МС (от 0 до %lld: каждый пакет времени задерживается на время до МС)"},
    {"jitter %lld: each time packet delayed 0 to %lld ms (seed %llu)",
     "jitter %lld: каждый пакет времени задерживается на 0–%lld мс (затравка %llu)"},
    {"jitter 0: time packets go out when taken", "jitter 0: пакеты времени уходят сразу"},
    {"usage: silent on|off", "использование: silent on|off"},
    {"silent: sends nothing and answers nothing until `silent off`",
     "silent: ничего не посылает и ни на что не отвечает до `silent off`"},
    {"silent off: sending again", "silent off: снова посылает"},
    {"unknown field action \"%s\" (%s)", "неизвестное полевое действие «%s» (%s)"},
    {"usage: field D,A,P ACTION (%s)", "использование: field D,A,P ДЕЙСТВИЕ (%s)"},
    {"field %s: the port has no built-in simulator (a udp port: give the action to its `tmhost simulate` on "
     "that "
     "one's standard input)",
     "field %s: у порта нет встроенного имитатора (порт udp: подайте действие его `tmhost simulate` на "
     "стандартный ввод)"},
    {"field %s: the port has no built-in simulator (its transport is %s)",
     "field %s: у порта нет встроенного имитатора (его транспорт — %s)"},
    {"tmhost: interrupted while loading the station", "tmhost: прервано во время загрузки станции"},
    {"byte 0x%02X", "байт 0x%02X"},
    {"holds %s, which code page 1251 cannot hold", "содержит %s, которого нет в кодовой странице 1251"},
    // Files and sockets a run opens (extras.cpp, udp_*.cpp, recorder.cpp, values_log.cpp, pcapng_writer.cpp).
    {"--plot-objects takes A:B:C,... (for example 3:7:101,4:2:1), not \"%s\"",
     "--plot-objects принимает A:B:C,... (например 3:7:101,4:2:1), а не «%s»"},
    {"cannot use %s:%u -> %s:%u: only numeric IPv4 addresses are accepted",
     "нельзя использовать %s:%u -> %s:%u: принимаются только числовые адреса IPv4"},
    {"cannot create a UDP socket: %s", "не удаётся создать сокет UDP: %s"},
    {"cannot bind UDP %s:%u: %s", "не удаётся занять UDP %s:%u: %s"},
    {"cannot start Winsock: %s", "не удаётся запустить Winsock: %s"},
    {"cannot write the file", "не удаётся записать файл"},
    {"(%zu lines not shown: the terminal fell behind)", "(не показано строк: %zu — терминал не успевал)"},
    {"driver %s: version unknown (%s)", "драйвер %s: версия неизвестна (%s)"},
    {"English", "русский"},
};
const size_t uiTextsRussianCount = sizeof uiTextsRussian / sizeof uiTextsRussian[0];

} // namespace tmhost
