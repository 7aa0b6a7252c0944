// The bench host's texts in Russian, by their English text. Keep each translation's format conversions
// (%s, %u, ...) in the English text's order; the bench host's tests check that they match.
#include "lang.h"

namespace tmhost {

const UiText uiTextsRussian[] = {
    {"English", "русский"},
    // The bench host at run time: the kinds of its lines (the JSON keeps the English).
    {"command", "команда"},
    {"data", "данные"},
    {"decoded", "разбор"},
    {"error", "ошибка"},
    {"field", "поле"},
    {"help", "справка"},
    {"host", "хост"},
    {"link", "связь"},
    {"message", "сообщение"},
    {"outcome", "исход"},
    {"packet", "пакет"},
    {"plot", "график"},
    {"result", "результат"},
    {"subscribe", "подписка"},
    {"summary", "итог"},
    {"table", "таблица"},
    {"time", "время"},
    {"time-summary", "итог-времени"},
    {"trace", "трасса"},
    {"tree", "дерево"},
    {"value", "значение"},
    {"warning", "внимание"},
    {"watch", "надзор"},
    // The driver's message levels, objects' kinds and qualities, a link's state.
    {"info", "инфо"},
    {"debug", "отладка"},
    {"status", "ТС"},
    {"analog16", "ТИ16"},
    {"float", "ТИ-вещ"},
    {"analog", "ТИ"},
    {"good", "норма"},
    {"not valid", "недостоверно"},
    {"flagged", "помечено"},
    {"not valid flagged", "недостоверно помечено"},
    {"code %u", "код %u"},
    {"up (%d)", "есть (%d)"},
    {"down (%d)", "нет (%d)"},
    {"never", "никогда"},
    {"the simulator", "симулятор"},
    {"nothing", "ничто"},
    // Values, subscriptions, result records, user-data records.
    {"%s kind %u value %s quality %u", "%s вид %u значение %s качество %u"},
    {" time %s", " время %s"},
    {" state %u", " состояние %u"},
    {" time-flags %u (invalid)", " флаги-времени %u (недостоверно)"},
    {"%s %u objects of class status:%s", "%s ТС, объектов %u:%s"},
    {"%s %u objects of class analog:%s", "%s ТИ, объектов %u:%s"},
    {"result record: msgCode %u, cmdRef %s, success %s",
     "запись результата: msgCode %u, cmdRef %s, success %s"},
    {" (%s: done)", " (%s: выполнено)"},
    {" (%s: FAILED)", " (%s: НЕ ВЫПОЛНЕНО)"},
    {"(empty record)", "(пустая запись)"},
    {"text  %s", "текст  %s"},
    {"status %u: object %s, time %s, flags %u, value %s",
     "ТС %u: объект %s, время %s, флаги %u, значение %s"},
    {"analog16 %u: object %s, time %s, flags %u, value %s",
     "ТИ16 %u: объект %s, время %s, флаги %u, значение %s"},
    {"analog %u: object %s, time %s, flags %u, value %s",
     "ТИ %u: объект %s, время %s, флаги %u, значение %s"},
    {"control %u: object %s, flags %u", "ТУ %u: объект %s, флаги %u"},
    {"record type %u: %s", "запись типа %u: %s"},
    {"cannot filter on \"%s\" (messages, traces, values, results, subscriptions, fields, commands, a port "
     "D,A,P "
     "or all)",
     "нельзя отобрать по «%s» (messages, traces, values, results, subscriptions, fields, commands, порт "
     "D,A,P "
     "или all)"},
    // Controls and their outcomes.
    {"control %s ON", "ТУ %s ВКЛ"},
    {"control %s OFF", "ТУ %s ОТКЛ"},
    {"%s, cmdRef %u", "%s, cmdRef %u"},
    {"no result for %s: control %s is not configured (no subscription of the driver names it)",
     "нет результата для %s: ТУ %s не настроено (ни одна подписка драйвера его не называет)"},
    {" (an additional control: one command frame, no result expected; its reference starts the device's 20 s "
     "lock-out)",
     " (дополнительное ТУ: один кадр команды, результата не ждём; его ссылка начинает 20-секундную "
     "блокировку "
     "устройства)"},
    {" (an additional control: one command frame, no result expected; without a reference, no lock-out)",
     " (дополнительное ТУ: один кадр команды, результата не ждём; без ссылки блокировки нет)"},
    {" (an additional control: one command frame, no result expected; no reference unless one is given, so "
     "no "
     "lock-out)",
     " (дополнительное ТУ: один кадр команды, результата не ждём; ссылки нет, если её не задать, поэтому "
     "блокировки нет)"},
    {" (cmdRef 0: the host asks for no result)", " (cmdRef 0: хост не просит результата)"},
    {" (the bench host's reference)", " (ссылка стендового хоста)"},
    {"control %s cmdRef %u (an additional control: no result ends its lock-out)",
     "ТУ %s cmdRef %u (дополнительное ТУ: его блокировку не снимает никакой результат)"},
    {"control %s cmdRef %u, which had no result yet", "ТУ %s cmdRef %u, у которого ещё не было результата"},
    {"; likely refused: the lock-out of the earlier command %s",
     "; вероятно, отказ: блокировка от предыдущей команды %s"},
    {"operator: %s%s", "оператор: %s%s"},
    {"the lock-out of the earlier command %s", "блокировка от предыдущей команды %s"},
    {"no answer from the device: no packet on the port since the command",
     "устройство не отвечает: с момента команды на порт не пришло ни одного пакета"},
    {"the device answered other traffic but did not confirm this control",
     "устройство отвечало на другой обмен, но это ТУ не подтвердило"},
    {"%s no result for %s, cmdRef %u after 20 s: likely %s",
     "%s нет результата для %s, cmdRef %u за 20 с: вероятно, %s"},
    {"waiting", "ожидает"},
    {"done", "выполнено"},
    {"failed", "неудача"},
    {"no result", "нет результата"},
    {"no result expected", "результата не ждём"},
    // Headings of the demo, the values snapshot and the summary.
    {"start: host function table, ports, devices", "запуск: таблица функций хоста, порты, устройства"},
    {"field traffic, subscriptions and clock correction", "обмен с полем, подписки и коррекция часов"},
    {"time validity: the bench's tick counter moves 20 s on",
     "достоверность времени: счётчик тиков стенда уходит на 20 с вперёд"},
    {"telecontrol: control 3:7:12 ON, then the additional control 3:7:13",
     "телеуправление: ТУ 3:7:12 ВКЛ, затем дополнительное ТУ 3:7:13"},
    {"the operator's commands (--exec)", "команды оператора (--exec)"},
    {"tree lines and the data of every node", "строки дерева и данные каждого узла"},
    {"the station goes on for the web console until interrupted",
     "станция работает для веб-консоли до прерывания"},
    {"the demo's station goes on for the web console at %s until interrupted",
     "станция демонстрации работает для веб-консоли по адресу %s до прерывания"},
    {"stop", "остановка"},
    {"values the host received (last of each object)",
     "значения, принятые хостом (последнее у каждого объекта)"},
    {"%s: frames in %llu, out %llu, bad check words %llu; commands %llu (%llu done, %llu failed, %llu no "
     "result, %llu waiting",
     "%s: кадров принято %llu, передано %llu, с неверным контрольным словом %llu; команд %llu (выполнено "
     "%llu, неудача %llu, нет результата %llu, ожидает %llu"},
    {", %llu no result expected", ", результата не ждём %llu"},
    {"; every configured object received", "; принят каждый настроенный объект"},
    {"; configured, never received: %s", "; настроены, но ни разу не приняты: %s"},
    {"status %s", "ТС %s"},
    {"analog %s", "ТИ %s"},
    {"%s: %s, cmdRef %u: %s", "%s: %s, cmdRef %u: %s"},
    // The start of a run: clocks, ports, devices.
    {"the driver runs on the bench clock, set from each packet's capture time: decoding never touches this "
     "PC's clock",
     "драйвер работает на часах стенда, выставляемых по времени захвата каждого пакета: разбор никогда не "
     "трогает часы этого ПК"},
    {"--allow-clock: time correction as the station configures it; the driver may set this PC's clock",
     "--allow-clock: коррекция времени, как её настраивает станция; драйвер может установить часы этого ПК"},
    {"the driver runs on the bench clock: it starts at this PC's time, and time correction moves it, never "
     "this PC's clock (--allow-clock for the PC's own)",
     "драйвер работает на часах стенда: они начинают с времени этого ПК, и коррекция времени сдвигает их, но "
     "никогда часы этого ПК (--allow-clock — для собственных часов ПК)"},
    {"--clock-rights refused: the driver may not set the clock (an administrator without the privilege to "
     "set "
     "it)",
     "--clock-rights refused: драйверу нельзя устанавливать часы (администратор без права на их установку)"},
    {"--clock-rights none: the driver runs as a user, not an administrator, and leaves time correction off",
     "--clock-rights none: драйвер работает как пользователь, не администратор, и не корректирует время"},
    {"the bench clock cannot be put in front of the driver (%s); it does not run, since it would set this "
     "PC's "
     "clock (--allow-clock lets it)",
     "часы стенда не удаётся поставить перед драйвером (%s); он не запускается, так как установил бы часы "
     "этого ПК (--allow-clock это разрешает)"},
    {"the driver refused the host function table", "драйвер отверг таблицу функций хоста"},
    {"%s:%d: port %s: %s", "%s:%d: порт %s: %s"},
    {"%s warning: %s (%s:%d)", "%s предупреждение: %s (%s:%d)"},
    {"%s link %s", "%s связь %s"},
    {"%s attach %s: %d", "%s подключение %s: %d"},
    {"%s attach %s: FAILED, the driver has no device of this tag",
     "%s подключение %s: НЕУДАЧА, у драйвера нет устройства с таким тегом"},
    {"sender %s: the driver never hears this device: a low byte 08 or CC marks KORVEN-IP-T packets, so its "
     "frames are traced ??? (give it an id whose low byte is neither)",
     "sender %s: драйвер никогда не слышит это устройство: младший байт 08 или CC отмечает пакеты "
     "KORVEN-IP-T, поэтому его кадры трассируются как ??? (дайте ему номер с другим младшим байтом)"},
    {"sender %s: the driver hears this device but never lists it in the Devices row",
     "sender %s: драйвер слышит это устройство, но не показывает его в строке Devices"},
    {"sender %s: the driver's own id: its frames and this device's carry the same sender id",
     "sender %s: это номер самого драйвера: его кадры и кадры этого устройства несут один и тот же номер "
     "отправителя"},
    {"tmhost: warning: --set %s\n", "tmhost: предупреждение: --set %s\n"},
    // Watchdogs.
    {"%s packets from %s again after %d s", "%s снова пакеты от %s, через %d с"},
    {"%s no packet from %s for %d s", "%s нет пакетов от %s уже %d с"},
    // The built-in simulators' lines.
    {"time packet delayed %d ms (jitter)", "пакет времени задержан на %d мс (jitter)"},
    {"received N=%u type %u COT %u, check word good", "принят N=%u тип %u COT %u, контрольное слово верно"},
    {"received N=%u type %u COT %u, check word BAD", "принят N=%u тип %u COT %u, контрольное слово НЕВЕРНО"},
    {"does not answer control %d (control ignore)", "не отвечает на ТУ %d (control ignore)"},
    {"answers control %d with COT %u", "отвечает на ТУ %d с COT %u"},
    {"answers control %d with COT %u in %d ms (control delay)",
     "отвечает на ТУ %d с COT %u через %d мс (control delay)"},
    // The time view: decisions, likely causes, lines and summary.
    {"first-packet", "первый-пакет"},
    {"unstable", "нестабильно"},
    {"within-tolerance", "в-допуске"},
    {"too-big", "слишком-велико"},
    {"corrected", "скорректировано"},
    {"not-taken", "не-принято"},
    {"%s%lld ms", "%s%lld мс"},
    {"%s %s  device %s  pc %s  offset %s  %s", "%s %s  устройство %s  ПК %s  расхождение %s  %s"},
    {" (clock moved %s)", " (часы сдвинуты на %s)"},
    {"  hold-off %lld ms", "  выдержка %lld мс"},
    {"  likely: %s", "  вероятно: %s"},
    {"%s %s: %u time packets (%s), last offset %s, largest %s, clock moved %s in all",
     "%s %s: пакетов времени %u (%s), последнее расхождение %s, наибольшее %s, часы сдвинуты всего на %s"},
    {"1024 weeks, PC ahead: GPS week rollover", "1024 недели, ПК впереди: переполнение номера недели GPS"},
    {"1024 weeks, PC behind: GPS week rollover", "1024 недели, ПК позади: переполнение номера недели GPS"},
    {"%d h, PC ahead: time zone or daylight saving set wrong",
     "%d ч, ПК впереди: неверно задан часовой пояс или летнее время"},
    {"%d h, PC behind: time zone or daylight saving set wrong",
     "%d ч, ПК позади: неверно задан часовой пояс или летнее время"},
    {"1 s, PC ahead: a leap second", "1 с, ПК впереди: секунда координации"},
    {"1 s, PC behind: a leap second", "1 с, ПК позади: секунда координации"},
    {"%d s, PC ahead: GPS-UTC leap seconds", "%d с, ПК впереди: секунды координации GPS-UTC"},
    {"%d s, PC behind: GPS-UTC leap seconds", "%d с, ПК позади: секунды координации GPS-UTC"},
    // The SVG plot.
    {"%s s", "%s с"},
    {"ms", "мс"},
    {"time packet", "пакет времени"},
    {"correction (clock stepped)", "коррекция (шаг часов)"},
    {"too big or failed", "слишком велико или неудача"},
    {"no time packets and no chosen objects", "нет пакетов времени и нет выбранных объектов"},
    {"%s: clock offset", "%s: расхождение часов"},
    {"%s: offset %lld ms, %s", "%s: расхождение %lld мс, %s"},
    {"corrected %lld ms", "скорректировано на %lld мс"},
    {"%s (no value received)", "%s (значений не принято)"},
    {"%s: cannot write the plot", "%s: не удаётся записать график"},
    {"plot written to %s", "график записан в %s"},
    // Answers to the operator's commands.
    {"advance: %s moved %lld s on", "advance: %s — сдвинуто на %lld с вперёд"},
    {"the tick counter and the PC clock the driver sees, the watchdogs' clock and the built-in simulators' "
     "clocks, together",
     "счётчик тиков и часы ПК, которые видит драйвер, часы надзора и часы встроенных симуляторов, все "
     "вместе"},
    {"the watchdogs' clock and the built-in simulators' schedule; not the driver's tick counter or PC clock, "
     "which are this computer's own here",
     "часы надзора и расписание встроенных симуляторов; не счётчик тиков драйвера и не часы ПК, которые "
     "здесь "
     "собственные у этого компьютера"},
    {"showing %s", "показано: %s"},
    {"everything", "всё"},
    {"%s link %s -> %s", "%s связь %s -> %s"},
    // Decoding a capture.
    {"%s:%u: %s", "%s:%u: %s"},
    {"packet %u", "пакет %u"},
    {"line %u", "строка %u"},
    {" at %s", " в %s"},
    {" at %s (%s -> %s)", " в %s (%s -> %s)"},
    {", %u bytes", ", байт: %u"},
    {"%s: %s, %llu packets read, %llu could not be read",
     "%s: %s, пакетов прочитано: %llu, не удалось прочитать: %llu"},
    {", %llu skipped (not UDP or another port)", ", пропущено: %llu (не UDP или другой порт)"},
    {"; interrupted", "; прервано"},
    {"hex text", "шестнадцатеричный текст"},
    {"not a hex packet: a line of more than 1 MiB", "не шестнадцатеричный пакет: строка длиннее 1 МиБ"},
    {"not a well-formed IP/UDP packet", "не правильный пакет IP/UDP"},
};
const size_t uiTextsRussianCount = sizeof uiTextsRussian / sizeof uiTextsRussian[0];

} // namespace tmhost
