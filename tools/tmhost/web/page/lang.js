// The page's own words in the bench host's language (its /api/info names it), else in the browser's:
// one table per language, looked up by the English text, as the bench host's own texts are. Texts the
// page writes later (statuses, rows) are looked up as they appear.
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
      "good": "хорошее",
      "not good": "не хорошее",
      "filter: address, value, words": "отбор: адрес, значение, слова",
      "address": "адрес",
      "kind": "вид",
      "value": "значение",
      "quality": "качество",
      "device time": "время устройства",
      "flags": "флаги",
      "age": "давность",
      "with a reference (a result is expected)": "с номером (ожидается результат)",
      "control": "команда",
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
    },
  };

  let table = null;
  const swapText = (node) => {
    const text = node.nodeValue.trim();
    const shown = text && table[text];
    if (shown !== undefined && shown) node.nodeValue = node.nodeValue.replace(text, shown);
  };
  const swapAttributes = (element) => {
    for (const name of ["title", "placeholder"]) {
      const text = element.getAttribute(name);
      if (text && table[text]) element.setAttribute(name, table[text]);
    }
  };
  const translate = (root) => {
    if (root.nodeType === Node.TEXT_NODE) return swapText(root);
    if (root.nodeType !== Node.ELEMENT_NODE) return;
    swapAttributes(root);
    for (const element of root.querySelectorAll("[title], [placeholder]")) swapAttributes(element);
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) swapText(n);
  };

  fetch("/api/info").then((r) => r.json()).then((info) => {
    const browser = (navigator.language || "").toLowerCase().startsWith("ru") ? "ru" : "en";
    const lang = info.lang || browser;
    document.documentElement.lang = lang;
    table = TABLES[lang] || null;
    if (!table) return;
    document.title = table[document.title] || document.title;
    translate(document.body);
    new MutationObserver((changes) => {
      for (const change of changes) {
        if (change.type === "characterData") swapText(change.target);
        for (const node of change.addedNodes) translate(node);
      }
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
})();
