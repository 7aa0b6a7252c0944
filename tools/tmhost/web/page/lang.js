// The page's own words in the bench host's language (its /api/info names it), else in the browser's:
// one table per language, keyed by the English text, as the bench host's own texts are. A key may hold
// {name} places: T("{n} s ago", { n }) fills them, and a whole text from the bench host (a likely cause,
// a reason) that fits such a key is shown with its places kept. Data values, addresses and the driver's
// own texts are never looked up.
"use strict";
(() => {
  const TABLES = {
    ru: {
      "tmhost console": "консоль tmhost",
      "Station": "Станция",
      "Objects": "Объекты",
      "Telecontrol": "Телеуправление",
      "Tree": "Дерево",
      "Time": "Время",
      "Messages and trace": "Сообщения и трассировка",
      "Field": "Поле",
      "connecting": "подключение",
      "reconnecting": "переподключение",
      "live": "на связи",
      "closed": "закрыто",
      "read-only": "только просмотр",
      "no token: view only": "нет маркера: только просмотр",
      "the live channel from the bench host": "канал событий от стендового хоста",
      "Record": "Запись",
      "write a pcapng of every packet from now on": "писать pcapng каждого пакета с этого момента",
      "download recording": "скачать запись",
      "port": "порт",
      "devices": "устройства",
      "link": "связь",
      "frames in": "кадров принято",
      "frames out": "кадров послано",
      "bad check words": "неверных контрольных слов",
      "last activity": "последняя активность",
      "configured, never received": "настроены, ни разу не приняты",
      "Subscriptions": "Подписки",
      "node": "узел",
      "class": "класс",
      "objects": "объекты",
      "every port": "все порты",
      "every kind": "все виды",
      "never received": "ни разу не приняты",
      "every quality": "любое качество",
      "not good": "не в норме",
      "filter: address, value, words": "отбор: адрес, значение, слова",
      "address": "адрес",
      "kind": "вид",
      "value": "значение",
      "quality": "качество",
      "device time": "время устройства",
      "flags": "флаги",
      "age": "давность",
      "with a reference (a result is expected)": "с номером (ожидается результат)",
      "control": "ТУ",
      "last command": "последняя команда",
      "progress": "ход",
      "Commands": "Команды",
      "time": "время",
      "command": "команда",
      "detail": "подробности",
      "refresh": "обновить",
      "The tree lines the driver describes; open a node for its data rows, refreshed while it is open.":
        "Строки дерева, которые описывает драйвер; откройте узел, чтобы увидеть его строки данных, они обновляются, пока он открыт.",
      "Per device, the offset of its clock from the PC's at every time packet, each decision marked.":
        "Для каждого устройства — расхождение его часов с часами ПК при каждом пакете времени, с отметкой каждого решения.",
      "every level": "все уровни",
      "search": "поиск",
      "pause": "пауза",
      "Each control the driver subscribed. A command with a reference asks for a result; without one the driver reports none.":
        "Каждое ТУ, на которое подписался драйвер. Команда с номером просит результат; без номера драйвер его не сообщает.",
      "Make a built-in simulator misbehave on purpose: each button sends one":
        "Заставьте встроенный симулятор нарочно сбоить: каждая кнопка посылает одну строку",
      "line, as at the prompt. The simulator's own line says what it does from then on.":
        "— как в командной строке. Собственная строка симулятора говорит, что он делает с этого момента.",
      "Make this simulated {kind} device misbehave on purpose: each button sends one field action, as on the simulator's standard input. Its own line says what it does from then on.":
        "Заставьте это имитируемое устройство {kind} нарочно сбоить: каждая кнопка посылает одно действие поля, как на стандартный ввод симулятора. Его собственная строка говорит, что он делает с этого момента.",
      "Outcome": "Итог",
      "sent": "послано",
      "outcome": "итог",
      "t": "t",
      "text": "текст",
      "frame": "кадр",
      "Cancel": "Отмена",
      "Send": "Послать",
      // Kinds, levels and the kinds of the stream's rows (the filters keep their English values).
      "status": "ТС",
      "analog16": "ТИ16",
      "float": "ТИ-вещ",
      "error": "ошибка",
      "info": "инфо",
      "debug": "отладка",
      "message": "сообщение",
      "trace": "трассировка",
      "field": "поле",
      "host": "хост",
      "result": "результат",
      "watch": "надзор",
      "web: ": "веб: ",
      // The station and the objects.
      "up ({n})": "есть ({n})",
      "down ({n})": "нет ({n})",
      "none": "нет",
      "{tag} (FAILED)": "{tag} (НЕУДАЧА)",
      "{tma} (mode {mode})": "{tma} (режим {mode})",
      "no value": "нет значения",
      "good": "норма",
      "not valid": "недостоверно",
      "flagged": "помечено",
      "not valid flagged": "недостоверно помечено",
      "code {n}": "код {n}",
      "time valid": "время достоверно",
      "time invalid": "время недостоверно",
      "state {code}": "состояние {code}",
      "{shown} of {all}": "{shown} из {all}",
      "{s} s": "{s} с",
      "{m} min {s} s": "{m} мин {s} с",
      "{h} h {m} min": "{h} ч {m} мин",
      "{age} ago": "{age} назад",
      "This page fell behind the bench host: {n} events skipped; it shows the latest value of each object.":
        "Эта страница отстала от стендового хоста: пропущено событий: {n}; она показывает последнее значение каждого объекта.",
      // Telecontrol.
      "ON": "ВКЛ",
      "OFF": "ОТКЛ",
      "additional": "дополнительное",
      "ordinary": "обычное",
      "the console is read-only": "консоль только для просмотра",
      "open the console with the ?token= link tmhost said": "откройте консоль по ссылке с ?token=, которую назвал tmhost",
      "Send {cmd} to control {tma} (port {port}, {kind}, {ref})?": "Послать {cmd} на ТУ {tma} (порт {port}, {kind}, {ref})?",
      "an additional control": "дополнительное ТУ",
      "an ordinary control": "обычное ТУ",
      "with a reference": "с номером",
      "without a reference: no result is reported": "без номера: о результате не сообщается",
      "asked": "запрошено",
      "not sent: {why}": "не послано: {why}",
      "{cmd}, cmdRef {ref}": "{cmd}, cmdRef {ref}",
      "sent (additional)": "послано (дополнительное)",
      "selected": "выбрано",
      "select confirmed": "выбор подтверждён",
      "executed": "исполнено",
      "execute confirmed": "исполнение подтверждено",
      "terminated": "завершено",
      "done": "выполнено",
      "failed": "неудача",
      "no result": "нет результата",
      "no result expected": "результата не ждём",
      "likely refused": "вероятно, отказ",
      " (lock-out {n} s)": " (блокировка {n} с)",
      "the lock-out of the earlier command {command}": "блокировка от предыдущей команды {command}",
      "control {tma} ON": "ТУ {tma} ВКЛ",
      "control {tma} OFF": "ТУ {tma} ОТКЛ",
      "cmdRef 0: the host asks for no result": "cmdRef 0: хост не просит результата",
      "an additional control: one frame, no result expected": "дополнительное ТУ: один кадр, результата не ждём",
      "likely {reason}": "вероятно, {reason}",
      "no answer from the device: no packet on the port since the command":
        "устройство не отвечает: с момента команды на порт не пришло ни одного пакета",
      "the device answered other traffic but did not confirm this control":
        "устройство отвечало на другой обмен, но это ТУ не подтвердило",
      "no packet": "нет пакетов",
      // The tree and time.
      "[{path}; type {type}]": "[{path}; тип {type}]",
      "{device} on port {port}": "{device} на порту {port}",
      "1 ms": "1 мс",
      "10 ms": "10 мс",
      "100 ms": "100 мс",
      "1 s": "1 с",
      "10 s": "10 с",
      "1 min": "1 мин",
      "10 min": "10 мин",
      "1 h": "1 ч",
      "10 h": "10 ч",
      "1 week": "1 неделя",
      "1024 weeks": "1024 недели",
      "first-packet": "первый-пакет",
      "unstable": "нестабильно",
      "within-tolerance": "в-допуске",
      "too-big": "слишком-велико",
      "corrected": "скорректировано",
      "not-taken": "не-принято",
      "{decision}: offset {ms} ms at {t} s": "{decision}: расхождение {ms} мс в {t} с",
      ", clock moved {ms} ms": ", часы сдвинуты на {ms} мс",
      "; likely {cause}": "; вероятно, {cause}",
      "last: offset {ms} ms, {decision}": "последнее: расхождение {ms} мс, {decision}",
      ", step guard hold-off {ms} ms": ", выдержка защиты от шага {ms} мс",
      "; likely cause: {cause}": "; вероятная причина: {cause}",
      "; {n} time packets shown": "; показано пакетов времени: {n}",
      "1024 weeks, PC ahead: GPS week rollover": "1024 недели, ПК впереди: переполнение номера недели GPS",
      "1024 weeks, PC behind: GPS week rollover": "1024 недели, ПК позади: переполнение номера недели GPS",
      "{n} h, PC ahead: time zone or daylight saving set wrong": "{n} ч, ПК впереди: неверно задан часовой пояс или летнее время",
      "{n} h, PC behind: time zone or daylight saving set wrong": "{n} ч, ПК позади: неверно задан часовой пояс или летнее время",
      "1 s, PC ahead: a leap second": "1 с, ПК впереди: секунда координации",
      "1 s, PC behind: a leap second": "1 с, ПК позади: секунда координации",
      "{n} s, PC ahead: GPS-UTC leap seconds": "{n} с, ПК впереди: секунды координации GPS-UTC",
      "{n} s, PC behind: GPS-UTC leap seconds": "{n} с, ПК позади: секунды координации GPS-UTC",
      // Messages, recording, the field.
      "control {tma} ON, cmdRef {cmdRef}": "ТУ {tma} ВКЛ, cmdRef {cmdRef}",
      "control {tma} OFF, cmdRef {cmdRef}": "ТУ {tma} ОТКЛ, cmdRef {cmdRef}",
      "result: cmdRef {cmdRef}, success {success}": "результат: cmdRef {cmdRef}, успех {success}",
      "{n} shown": "показано: {n}",
      "Stop recording": "Остановить запись",
      "download {file}": "скачать {file}",
      "analog": "ТИ",
      "stamp": "метка времени",
      "clock": "часы",
      "jitter": "дрожание",
      "silent": "молчание",
      "on": "вкл",
      "off": "откл",
      "auto": "авто",
      "set": "задать",
      "invalid": "недостоверная",
      "minute": "в другой минуте",
      "normal": "как обычно",
      "refuse": "отказать",
      "delay": "задержать",
      "ignore": "не отвечать",
      "+ms": "+мс",
      "-ms": "-мс",
      "+h": "+ч",
      "-h": "-ч",
      "+1024 weeks": "+1024 недели",
      "-1024 weeks": "-1024 недели",
      "reset": "сбросить",
      "send": "послать",
      "object": "объект",
      "object (KORVEN-IP-T: BLOCK:INDEX)": "объект (KORVEN-IP-T: БЛОК:ИНДЕКС)",
      "bits": "биты",
      "minutes": "минуты",
      "delay ms": "задержка, мс",
      "ms": "мс",
      "hours": "часы",
      "frames": "кадры",
    },
  };

  let table = null;
  let patterns = []; // [regex, shown] for the keys with {name} places

  const fill = (text, values) => text.replace(/\{(\w+)\}/g, (m, k) => (k in values ? String(values[k]) : m));
  const T = (text, values) => {
    if (values) return fill((table && table[text]) || text, values);
    if (!table || !text) return text;
    if (table[text]) return table[text];
    for (const [re, names, shown] of patterns) {
      const m = re.exec(text);
      if (!m) continue;
      const found = {};
      names.forEach((name, i) => { found[name] = T(m[i + 1]); });
      return fill(shown, found);
    }
    return text;
  };

  const swapText = (node) => {
    const text = node.nodeValue.trim().replace(/\s+/g, " "); // a paragraph's lines, as one text
    const shown = text && table[text];
    if (shown) node.nodeValue = node.nodeValue.replace(/\S[^]*\S|\S/, shown);
  };
  const swapAttributes = (element) => {
    for (const name of ["title", "placeholder"]) {
      const text = element.getAttribute(name);
      if (text && table[text]) element.setAttribute(name, table[text]);
    }
  };

  // The page as served is English; its fixed words are swapped once, the texts it writes later go
  // through T.
  const setLanguage = (lang) => {
    document.documentElement.lang = lang;
    table = TABLES[lang] || null;
    if (!table) return;
    patterns = Object.keys(table).filter((k) => k.includes("{")).map((k) => {
      const names = [];
      const source = k.replace(/[.*+?^$()|[\]\\]/g, "\\$&").replace(/\{(\w+)\}/g, (m, name) => {
        names.push(name);
        return "(.+?)";
      });
      return [new RegExp("^" + source + "$"), names, table[k]];
    });
    document.title = table[document.title] || document.title;
    const root = document.body;
    swapAttributes(root);
    for (const element of root.querySelectorAll("[title], [placeholder]")) swapAttributes(element);
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) swapText(n);
  };

  const browser = () => ((navigator.language || "").toLowerCase().startsWith("ru") ? "ru" : "en");
  window.T = T;
  window.setLanguage = (lang) => setLanguage(lang || browser());
})();
