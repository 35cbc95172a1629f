// The explorer page: the source buffers beside the tree, linked both ways. Everything it shows is
// built here from two data elements, with textContent for every text, so no text of the tree or
// the sources is ever read as markup. Rows are made when their parent is first expanded, so a
// large tree opens as fast as its first levels.
(function () {
  'use strict';

  const tree = JSON.parse(document.getElementById('tesk-tree').textContent);
  const page = JSON.parse(document.getElementById('tesk-page').textContent);
  const nodes = tree.nodes;
  const types = tree.types;
  const kindFields = page.fields;
  const nodeCount = nodes.length;

  // Rows an initial expansion may make, and children a group shows before "show more".
  const INITIAL_ROW_BUDGET = 500;
  const INITIAL_DEPTH = 2;
  const CHUNK = 200;
  const TEXT_LIMIT = 60;
  const LINES_PER_BLOCK = 100;
  const FIRST_LINES = 500;
  const LINES_PER_CHUNK = 2000;

  function el(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // ---- The tree's edges, from the kinds' field roles.

  // Per kind, the fields that hold children, with their roles.
  const childFields = {};
  for (const kind of Object.keys(kindFields))
    childFields[kind] = kindFields[kind].filter(([, role]) =>
      role === 'child' || role === 'list' || role === 'constraints');

  // [label, child id] for each child slot, made when a row's children are first shown.
  function edgesOf(id) {
    const node = nodes[id];
    const result = [];
    for (const [field, role] of childFields[node.kind] || []) {
      const value = node[field];
      if (role === 'child') {
        if (typeof value === 'number') result.push([field, value]);
      } else if (role === 'list') {
        value.forEach((child, i) => result.push([field + '[' + i + ']', child]));
      } else {
        value.forEach((ref, i) => result.push([field + '[' + i + ']', ref.constraint]));
      }
    }
    return result;
  }
  // ---- The walk: pre-order, children in field order, each node at its first place only.
  //
  // It runs only as far as the rows being made need it before the first paint, and the rest in
  // short tasks after it. A row's child has its first place at the latest at that row's edge, so
  // walking on until the child is reached tells whether this edge is its first place.

  const walkOrder = new Int32Array(nodeCount);
  const depthOf = new Int32Array(nodeCount).fill(-1);
  const parentOf = new Int32Array(nodeCount).fill(-1);
  const slotOf = new Int32Array(nodeCount).fill(-1);
  const WALK_STEPS_PER_TASK = 20000;
  let walked = 0;
  // The open nodes, a frame each across four arrays: the node, the field and the element of it
  // to look at next, and the number of child slots taken so far. No frame allocates.
  const frameNode = [], frameField = [], frameElement = [], frameSlot = [];
  const NO_FIELDS = [];
  depthOf[tree.root] = 0;
  walkOrder[walked++] = tree.root;
  frameNode.push(tree.root);
  frameField.push(0);
  frameElement.push(0);
  frameSlot.push(0);

  // Takes up to `steps` edges of the walk; tells whether it has ended.
  function walkOn(steps) {
    while (frameNode.length && steps-- > 0) {
      const top = frameNode.length - 1;
      const parent = frameNode[top];
      const node = nodes[parent];
      const fields = childFields[node.kind] || NO_FIELDS;
      let field = frameField[top], element = frameElement[top], child = -1;
      while (field < fields.length) {
        const [name, role] = fields[field];
        const value = node[name];
        if (role === 'child') {
          ++field;
          if (typeof value === 'number') {
            child = value;
            break;
          }
        } else if (element < value.length) {
          child = role === 'list' ? value[element] : value[element].constraint;
          ++element;
          break;
        } else {
          ++field;
          element = 0;
        }
      }
      if (child === -1) {
        frameNode.pop();
        frameField.pop();
        frameElement.pop();
        frameSlot.pop();
        continue;
      }
      frameField[top] = field;
      frameElement[top] = element;
      const slot = frameSlot[top]++;
      if (depthOf[child] !== -1) continue;
      depthOf[child] = depthOf[parent] + 1;
      parentOf[child] = parent;
      slotOf[child] = slot;
      walkOrder[walked++] = child;
      frameNode.push(child);
      frameField.push(0);
      frameElement.push(0);
      frameSlot.push(0);
    }
    return !frameNode.length;
  }
  function walkUntilReached(id) {
    while (depthOf[id] === -1 && !walkOn(256)) continue;
  }
  function finishWalk() {
    walkOn(Infinity);
  }
  function walkInTasks() {
    if (!walkOn(WALK_STEPS_PER_TASK)) whenIdle(walkInTasks);
  }

  // Runs `fn` when the page has nothing more urgent to do (input, painting), so that work left
  // for later never keeps a click waiting.
  function whenIdle(fn) {
    if (window.requestIdleCallback) requestIdleCallback(fn);
    else setTimeout(fn, 0);
  }

  function isFirstPlace(parent, slot, child) {
    walkUntilReached(child);
    return parentOf[child] === parent && slotOf[child] === slot;
  }

  // How many child slots a node has, without listing them.
  function countChildren(id) {
    const node = nodes[id];
    let count = 0;
    for (const [field, role] of childFields[node.kind] || []) {
      const value = node[field];
      if (role === 'child') count += typeof value === 'number' ? 1 : 0;
      else count += value.length;
    }
    return count;
  }

  // ---- Labels.

  const printedTypes = new Array(types.length);
  function printType(index) {
    if (index === null || index === undefined) return 'Type<NULL>';
    if (printedTypes[index] !== undefined) return printedTypes[index];
    const type = types[index];
    let text;
    switch (type.kind) {
      case 'Attribute':
        text = 'Attr';
        break;
      case 'Operation':
        text = type.name === undefined ? 'Op' : 'Op<' + type.name + '>';
        break;
      case 'Range':
        text = printType(type.element) + 'Range';
        break;
      case 'Tuple':
        text = 'Tuple<' + type.elements.map((element, i) =>
          (type.names[i] ? type.names[i] + ': ' : '') + printType(element)).join(', ') + '>';
        break;
      default:
        text = type.kind;
    }
    printedTypes[index] = text;
    return text;
  }

  function oneLine(text) {
    const newline = text.indexOf('\n');
    let line = newline < 0 ? text : text.slice(0, newline) + ' \u2026';
    if (line.length > TEXT_LIMIT) line = line.slice(0, TEXT_LIMIT - 1) + '\u2026';
    return line;
  }

  // The key fields of a node as [class, text] pieces, after its kind.
  function keyFields(node) {
    const pieces = [];
    for (const [field, role] of kindFields[node.kind] || []) {
      const value = node[field];
      if (value === undefined || value === null) continue;
      if (role === 'name') pieces.push(['f-name', value.text]);
      else if (role === 'type') pieces.push(['f-type', printType(value)]);
      else if (role === 'number') pieces.push(['f-number', field + '(' + value + ')']);
      else if (role === 'flag' && value) pieces.push(['f-flag', field]);
      else if (role === 'text') pieces.push(['f-text', field + ' "' + oneLine(value) + '"']);
    }
    return pieces;
  }

  // ---- Sources: byte offsets (the tree's ranges) against UTF-16 indices (the page's text).

  // A lone U+DC80..U+DCFF stands for one byte that was not well-formed UTF-8.
  const ESCAPED_BYTE = /(?<![\uD800-\uDBFF])[\uDC80-\uDCFF]/g;

  const buffers = tree.buffers.map((name, index) => {
    const text = page.sources[index];
    return {name, index, text, region: null, lines: null, byteToUnit: null, unitToByte: null};
  });

  // The maps between byte offsets and UTF-16 indices, made on the first highlight or click.
  function indexBuffer(buffer) {
    if (buffer.byteToUnit) return;
    const text = buffer.text;
    const length = text.length;
    let bytes = 0;
    for (let u = 0; u < length; ++u) {
      const c = text.charCodeAt(u);
      if (c < 0x80) bytes += 1;
      else if (c < 0x800) bytes += 2;
      else if (c >= 0xD800 && c < 0xDC00) bytes += 4, ++u;
      else if (c >= 0xDC80 && c <= 0xDCFF) bytes += 1;
      else bytes += 3;
    }
    const byteToUnit = new Uint32Array(bytes + 1);
    const unitToByte = new Uint32Array(length + 1);
    let b = 0;
    for (let u = 0; u < length;) {
      const c = text.charCodeAt(u);
      let width = 3, units = 1;
      if (c < 0x80) width = 1;
      else if (c < 0x800) width = 2;
      else if (c >= 0xD800 && c < 0xDC00) width = 4, units = 2;
      else if (c >= 0xDC80 && c <= 0xDCFF) width = 1;
      for (let k = 0; k < units; ++k) unitToByte[u + k] = b;
      for (let k = 0; k < width; ++k) byteToUnit[b + k] = u;
      u += units;
      b += width;
    }
    unitToByte[length] = b;
    byteToUnit[b] = length;
    buffer.byteToUnit = byteToUnit;
    buffer.unitToByte = unitToByte;
  }

  // Lines as [start, end) in UTF-16 units, each with its '\n'. Their elements are made a chunk at
  // a time, in blocks whose layout the browser skips while they are off screen, so a long source
  // neither delays the first rows nor keeps the page busy afterwards.
  function renderBuffer(buffer) {
    const shown = buffer.shown = buffer.text.replace(ESCAPED_BYTE, '\uFFFD');
    const lines = [];
    for (let start = 0; start < shown.length;) {
      const newline = shown.indexOf('\n', start);
      const end = newline < 0 ? shown.length : newline + 1;
      lines.push({start, end, code: null});
      start = end;
    }
    buffer.lines = lines;
    buffer.rendered = 0;
    renderLines(buffer, FIRST_LINES);
  }

  // Makes the elements of the lines before `upTo`, and schedules the rest.
  function renderLines(buffer, upTo) {
    const lines = buffer.lines;
    upTo = Math.min(upTo, lines.length);
    if (buffer.rendered >= upTo) return;
    const fragment = document.createDocumentFragment();
    let block = buffer.region.lastElementChild;
    for (let index = buffer.rendered; index < upTo; ++index) {
      if (index % LINES_PER_BLOCK === 0) block = fragment.appendChild(el('div', 'block'));
      const line = el('div', 'line');
      line.dataset.n = String(index + 1);
      const record = lines[index];
      record.code = line.appendChild(el('span', 'code',
        buffer.shown.slice(record.start, record.end)));
      block.appendChild(line);
    }
    buffer.rendered = upTo;
    buffer.region.appendChild(fragment);
    if (upTo < lines.length && !buffer.pending) {
      buffer.pending = true;
      whenIdle(() => {
        buffer.pending = false;
        renderLines(buffer, buffer.rendered + LINES_PER_CHUNK);
      });
    }
  }

  function lineAt(buffer, unit) {
    const lines = buffer.lines;
    let low = 0, high = lines.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (lines[mid].start <= unit) low = mid;
      else high = mid - 1;
    }
    return low;
  }

  // ---- The frame.

  const app = el('div', 'app');
  const header = el('header', 'bar');
  header.appendChild(el('h1', 'title', page.title));
  const search = el('div', 'search');
  search.setAttribute('role', 'search');
  const searchBox = el('input', 'search-box');
  searchBox.type = 'search';
  searchBox.placeholder = 'Search kind or name (/)';
  searchBox.setAttribute('aria-label', 'Search by kind or name');
  const previousButton = el('button', 'search-prev', 'Previous');
  const nextButton = el('button', 'search-next', 'Next');
  const searchStatus = el('span', 'search-status');
  searchStatus.setAttribute('aria-live', 'polite');
  search.append(searchBox, previousButton, nextButton, searchStatus);
  header.appendChild(search);

  const sourcePane = el('section', 'source-pane');
  const tabs = el('div', 'tabs');
  tabs.setAttribute('role', 'tablist');
  tabs.setAttribute('aria-label', 'Source buffers');
  sourcePane.appendChild(tabs);
  buffers.forEach((buffer) => {
    const tab = el('button', 'tab', buffer.name);
    tab.setAttribute('role', 'tab');
    tab.id = 'tab-' + buffer.index;
    tab.setAttribute('aria-controls', 'buffer-' + buffer.index);
    tab.addEventListener('click', () => showBuffer(buffer));
    tabs.appendChild(tab);
    buffer.tab = tab;
    const region = el('div', 'buffer');
    region.id = 'buffer-' + buffer.index;
    region.setAttribute('role', 'region');
    region.setAttribute('aria-label', buffer.name);
    region.hidden = true;
    if (buffer.text === null) region.appendChild(el('p', 'empty', 'The text of this buffer was not given.'));
    region.addEventListener('click', (event) => clickSource(buffer, event));
    sourcePane.appendChild(region);
    buffer.region = region;
  });
  if (!buffers.length) sourcePane.appendChild(el('p', 'empty', 'No source: no node has a range.'));

  const treePane = el('section', 'tree-pane');
  const treeView = el('div', 'tree');
  treeView.setAttribute('role', 'tree');
  treeView.setAttribute('aria-label', 'Tree');
  const details = el('div', 'details');
  details.setAttribute('aria-label', 'Selected node');
  details.setAttribute('role', 'region');
  treePane.append(treeView, details);

  const panes = el('main', 'panes');
  panes.append(sourcePane, treePane);
  app.append(header, panes);
  document.body.appendChild(app);

  let currentBuffer = null;
  function showBuffer(buffer, later) {
    if (currentBuffer === buffer) return;
    if (currentBuffer) {
      currentBuffer.region.hidden = true;
      currentBuffer.tab.setAttribute('aria-selected', 'false');
    }
    currentBuffer = buffer;
    buffer.region.hidden = false;
    buffer.tab.setAttribute('aria-selected', 'true');
    if (buffer.text === null || buffer.lines) return;
    if (later) afterPaint(() => buffer.lines || renderBuffer(buffer));
    else renderBuffer(buffer);
  }

  // Runs `fn` once the browser has painted what is there now.
  function afterPaint(fn) {
    requestAnimationFrame(() => setTimeout(fn, 0));
  }

  // The tree's first rows are shown before the first buffer's lines are made.
  buffers.forEach((buffer) => buffer.tab.setAttribute('aria-selected', 'false'));
  if (buffers.length) showBuffer(buffers[0], true);

  // ---- Highlighting: the shown node's range and its name's range, in <mark> elements.

  let markedLines = [];
  function clearMarks() {
    for (const [buffer, index] of markedLines) {
      const line = buffer.lines[index];
      line.code.textContent = buffer.shown.slice(line.start, line.end);
    }
    markedLines = [];
  }

  // `spans`: [begin byte, end byte, class], the later ones drawn over the earlier.
  function markSpans(buffer, spans, scroll) {
    if (!buffer.lines) renderBuffer(buffer);
    indexBuffer(buffer);
    const units = spans.map(([begin, end, cls]) =>
      [buffer.byteToUnit[Math.min(begin, buffer.byteToUnit.length - 1)],
       buffer.byteToUnit[Math.min(end, buffer.byteToUnit.length - 1)], cls])
      .filter(([begin, end]) => begin < end);
    if (!units.length || !buffer.lines.length) return;
    const first = lineAt(buffer, Math.min(...units.map((s) => s[0])));
    const last = lineAt(buffer, Math.max(...units.map((s) => s[1])) - 1);
    renderLines(buffer, last + 1);
    for (let index = first; index <= last; ++index) {
      const line = buffer.lines[index];
      const cuts = new Set([line.start, line.end]);
      for (const [begin, end] of units) {
        if (begin > line.start && begin < line.end) cuts.add(begin);
        if (end > line.start && end < line.end) cuts.add(end);
      }
      const points = [...cuts].sort((a, b) => a - b);
      const fragment = document.createDocumentFragment();
      for (let i = 0; i + 1 < points.length; ++i) {
        const from = points[i], to = points[i + 1];
        let cls = null;
        for (const [begin, end, spanClass] of units)
          if (begin <= from && to <= end) cls = spanClass;
        const text = buffer.shown.slice(from, to);
        if (cls) fragment.appendChild(el('mark', cls, text));
        else fragment.appendChild(document.createTextNode(text));
      }
      line.code.textContent = '';
      line.code.appendChild(fragment);
      markedLines.push([buffer, index]);
    }
    if (scroll) {
      const mark = buffer.lines[first].code.querySelector('mark');
      if (mark) mark.scrollIntoView({block: 'nearest', inline: 'nearest'});
    }
  }

  function highlightNode(id, scroll) {
    clearMarks();
    if (id === null) return;
    const node = nodes[id];
    const range = node.range;
    if (!range) return;
    const buffer = buffers[range.buffer];
    if (!buffer || buffer.text === null) return;
    showBuffer(buffer);
    const spans = [[range.begin, range.end, 'range']];
    const nameRange = node.name && node.name.range;
    if (nameRange && nameRange.buffer === range.buffer)
      spans.push([nameRange.begin, nameRange.end, 'name']);
    markSpans(buffer, spans, scroll);
  }

  // ---- Rows.

  let labelCount = 0;
  const firstRows = new Array(nodeCount);
  let rowsMade = 0;

  function nodeLabel(id, row) {
    const node = nodes[id];
    const label = el('span', 'label');
    label.id = 'label-' + labelCount++;
    label.appendChild(el('span', 'kind', node.kind));
    for (const [cls, text] of keyFields(node)) {
      label.appendChild(document.createTextNode(' '));
      label.appendChild(el('span', cls, text));
    }
    if (!node.range) {
      label.appendChild(document.createTextNode(' '));
      label.appendChild(el('span', 'noloc', 'no location'));
      row.classList.add('without-range');
    }
    row.setAttribute('aria-labelledby', label.id);
    return label;
  }

  // A tree item for `id` under the edge `edge`; at its first place it can hold its children.
  function makeRow(id, edge, level, first) {
    ++rowsMade;
    const item = el('div', 'item');
    item.setAttribute('role', 'treeitem');
    item.setAttribute('aria-level', String(level));
    item.setAttribute('aria-selected', 'false');
    item.tabIndex = -1;
    item.dataset.node = String(id);
    const line = el('div', 'row');
    const twisty = el('span', 'twisty');
    twisty.setAttribute('aria-hidden', 'true');
    line.appendChild(twisty);
    if (edge) line.appendChild(el('span', 'edge', edge));
    line.appendChild(nodeLabel(id, item));
    line.appendChild(el('span', 'id', '#' + id));
    if (first) {
      firstRows[id] = item;
      if (countChildren(id)) item.setAttribute('aria-expanded', 'false');
    } else {
      item.classList.add('shared');
      const link = el('button', 'shared-link', 'shared: #' + id);
      link.tabIndex = -1;
      link.addEventListener('click', (event) => {
        event.stopPropagation();
        reveal(id, true);
      });
      line.appendChild(link);
    }
    item.appendChild(line);
    return item;
  }

  function moreRow(group, level) {
    const item = el('div', 'item more');
    item.setAttribute('role', 'treeitem');
    item.setAttribute('aria-level', String(level));
    item.setAttribute('aria-selected', 'false');
    item.tabIndex = -1;
    const line = el('div', 'row');
    line.appendChild(el('span', 'twisty'));
    const left = group.edges.length - group.shown;
    line.appendChild(el('span', 'label', 'Show ' + Math.min(left, CHUNK) + ' more of ' + left));
    item.appendChild(line);
    item.more = group;
    return item;
  }

  function itemLevel(item) {
    return Number(item.getAttribute('aria-level'));
  }

  // Shows the next chunk of a group's children.
  function showMore(group) {
    const owner = group.owner;
    const list = group.edges;
    const level = itemLevel(group.item) + 1;
    if (group.moreItem) group.moreItem.remove();
    const fragment = document.createDocumentFragment();
    const stop = Math.min(list.length, group.shown + CHUNK);
    for (let slot = group.shown; slot < stop; ++slot) {
      const [edge, child] = list[slot];
      fragment.appendChild(makeRow(child, edge, level, isFirstPlace(owner, slot, child)));
    }
    group.shown = stop;
    group.moreItem = stop < list.length ? moreRow(group, level) : null;
    if (group.moreItem) fragment.appendChild(group.moreItem);
    group.element.appendChild(fragment);
  }

  function expand(item) {
    if (item.getAttribute('aria-expanded') !== 'false') return;
    const id = Number(item.dataset.node);
    if (!item.group) {
      const element = el('div', 'group');
      element.setAttribute('role', 'group');
      item.group = {owner: id, edges: edgesOf(id), item, element, shown: 0, moreItem: null};
      showMore(item.group);
      item.appendChild(element);
    }
    item.group.element.hidden = false;
    item.setAttribute('aria-expanded', 'true');
  }

  function collapse(item) {
    if (item.getAttribute('aria-expanded') !== 'true') return;
    item.group.element.hidden = true;
    item.setAttribute('aria-expanded', 'false');
  }

  // ---- Selection, focus and the shown node.

  let selectedItem = null;
  let focusedItem = null;
  let hoveredId = null;

  function nodeOf(item) {
    return item && item.dataset.node !== undefined ? Number(item.dataset.node) : null;
  }

  function refreshHighlight(scroll) {
    const id = hoveredId !== null ? hoveredId : nodeOf(selectedItem);
    highlightNode(id, scroll);
  }

  function focusItem(item) {
    if (focusedItem) focusedItem.tabIndex = -1;
    focusedItem = item;
    item.tabIndex = 0;
    item.focus({preventScroll: true});
    item.firstChild.scrollIntoView({block: 'nearest'});
  }

  function select(item) {
    if (selectedItem) selectedItem.setAttribute('aria-selected', 'false');
    selectedItem = item;
    if (item) item.setAttribute('aria-selected', 'true');
    showDetails(nodeOf(item));
    refreshHighlight(true);
  }

  // Selects the first place of `id`, expanding its ancestors and scrolling it into view.
  function reveal(id, focus) {
    walkUntilReached(id);
    const chain = [];
    for (let at = id; at !== -1; at = parentOf[at]) chain.push(at);
    chain.reverse();
    for (let i = 0; i + 1 < chain.length; ++i) {
      const item = firstRows[chain[i]];
      expand(item);
      const child = chain[i + 1];
      while (!firstRows[child]) showMore(item.group);
    }
    const item = firstRows[id];
    select(item);
    if (focus) focusItem(item);
    else item.firstChild.scrollIntoView({block: 'nearest'});
  }

  function activate(item) {
    if (item.more) {
      const group = item.more;
      const previous = item.previousElementSibling;
      showMore(group);
      focusItem(previous ? previous.nextElementSibling : group.element.firstElementChild);
      return;
    }
    const id = nodeOf(item);
    if (item.classList.contains('shared')) reveal(id, true);
    else select(item);
  }

  // ---- Details of the selected node, every text in full.

  function showDetails(id) {
    details.textContent = '';
    if (id === null) return;
    const node = nodes[id];
    details.appendChild(el('h2', 'details-kind', node.kind + ' #' + id));
    const list = el('dl', 'fields');
    const add = (term, value) => {
      list.appendChild(el('dt', null, term));
      list.appendChild(el('dd', null, value));
    };
    const where = (range) => range ?
      tree.buffers[range.buffer] + ':' + range.line + ':' + range.column +
      ' (bytes ' + range.begin + '-' + range.end + ')' : 'no location';
    add('range', where(node.range));
    for (const [field, role] of kindFields[node.kind] || []) {
      const value = node[field];
      if (value === undefined) continue;
      if (role === 'name') add('name', value === null ? '(none)' : value.text);
      else if (role === 'text') add(field, value);
      else if (role === 'texts') add(field, value.join(', '));
      else if (role === 'type') add(field, printType(value));
      else if (role === 'flag' || role === 'number') add(field, String(value));
    }
    details.appendChild(list);
  }

  // ---- Keyboard: the tree view pattern.

  function isVisibleItem(item) {
    return item && item.getAttribute('role') === 'treeitem';
  }
  function parentItem(item) {
    const group = item.parentElement;
    return group && group.classList.contains('group') ? group.parentElement : null;
  }
  function lastVisible(item) {
    while (item.getAttribute('aria-expanded') === 'true' && item.group.element.lastElementChild)
      item = item.group.element.lastElementChild;
    return item;
  }
  function nextItem(item) {
    if (item.getAttribute('aria-expanded') === 'true' && item.group.element.firstElementChild)
      return item.group.element.firstElementChild;
    for (let at = item; at; at = parentItem(at))
      if (isVisibleItem(at.nextElementSibling)) return at.nextElementSibling;
    return null;
  }
  function previousItem(item) {
    const previous = item.previousElementSibling;
    if (isVisibleItem(previous)) return lastVisible(previous);
    return parentItem(item);
  }

  treeView.addEventListener('keydown', (event) => {
    const item = focusedItem;
    if (!item) return;
    let target = null;
    switch (event.key) {
      case 'ArrowDown':
        target = nextItem(item);
        break;
      case 'ArrowUp':
        target = previousItem(item);
        break;
      case 'ArrowRight':
        if (item.getAttribute('aria-expanded') === 'false') expand(item);
        else if (item.getAttribute('aria-expanded') === 'true')
          target = item.group.element.firstElementChild;
        break;
      case 'ArrowLeft':
        if (item.getAttribute('aria-expanded') === 'true') collapse(item);
        else target = parentItem(item);
        break;
      case 'Home':
        target = treeView.firstElementChild;
        break;
      case 'End':
        target = lastVisible(treeView.firstElementChild);
        break;
      case 'Enter':
      case ' ':
        activate(item);
        break;
      default:
        return;
    }
    event.preventDefault();
    if (target) focusItem(target);
  });

  treeView.addEventListener('focusin', (event) => {
    const item = event.target.closest('[role="treeitem"]');
    if (item && item !== focusedItem) focusItem(item);
  });

  treeView.addEventListener('click', (event) => {
    const line = event.target.closest('.row');
    if (!line) return;
    const item = line.parentElement;
    if (event.target.classList.contains('twisty')) {
      if (item.getAttribute('aria-expanded') === 'true') collapse(item);
      else expand(item);
      focusItem(item);
      return;
    }
    focusItem(item);
    activate(item);
  });

  treeView.addEventListener('mouseover', (event) => {
    const line = event.target.closest('.row');
    const id = line ? nodeOf(line.parentElement) : null;
    if (id === hoveredId) return;
    hoveredId = id;
    refreshHighlight(false);
  });
  treeView.addEventListener('mouseleave', () => {
    hoveredId = null;
    refreshHighlight(false);
  });

  document.addEventListener('keydown', (event) => {
    if (event.key !== '/' || event.target === searchBox) return;
    event.preventDefault();
    searchBox.focus();
    searchBox.select();
  });

  // ---- Clicking in the source: the innermost node holding the byte clicked.

  // The UTF-16 index in `buffer` of the character under the point, or -1.
  function unitAtPoint(buffer, x, y) {
    const caret = document.caretPositionFromPoint ?
      document.caretPositionFromPoint(x, y) : null;
    let container = caret ? caret.offsetNode : null;
    let offset = caret ? caret.offset : 0;
    if (!caret && document.caretRangeFromPoint) {
      const range = document.caretRangeFromPoint(x, y);
      if (range) container = range.startContainer, offset = range.startOffset;
    }
    if (!container) return -1;
    const lineElement = (container.nodeType === 1 ? container : container.parentElement)
      .closest('.line');
    if (!lineElement || !buffer.region.contains(lineElement)) return -1;
    const code = lineElement.firstChild;
    const line = buffer.lines[Number(lineElement.dataset.n) - 1];
    // The offset within the line of the caret, counting the text before its node.
    let within = 0;
    if (container.nodeType === 3 && code.contains(container)) {
      const walker = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
      for (let text = walker.nextNode(); text && text !== container; text = walker.nextNode())
        within += text.data.length;
      within += offset;
    } else {
      within = container === code ? (offset ? line.end - line.start : 0) : line.end - line.start;
    }
    let unit = line.start + within;
    // The caret lies between characters: take the one whose box holds the point.
    if (unit > line.start) {
      const before = characterBox(code, within - 1);
      if (before && x <= before.right && x >= before.left) unit -= 1;
    }
    if (unit >= line.end) unit = line.end - 1;
    return unit;
  }

  // The box of the character at `index` within a line's code element.
  function characterBox(code, index) {
    const walker = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
    for (let text = walker.nextNode(); text; text = walker.nextNode()) {
      if (index < text.data.length) {
        const range = document.createRange();
        range.setStart(text, index);
        range.setEnd(text, index + 1);
        return range.getBoundingClientRect();
      }
      index -= text.data.length;
    }
    return null;
  }

  // By the shared rule: the deepest first place holding `offset`, first in walk order.
  function innermostAt(bufferIndex, offset) {
    finishWalk();
    let best = -1, bestDepth = -1;
    for (let i = 0; i < nodeCount; ++i) {
      const id = walkOrder[i];
      const range = nodes[id].range;
      if (!range || range.buffer !== bufferIndex) continue;
      if (range.begin <= offset && offset < range.end && depthOf[id] > bestDepth) {
        best = id;
        bestDepth = depthOf[id];
      }
    }
    return best;
  }

  function clickSource(buffer, event) {
    if (!buffer.lines) return;
    const selection = window.getSelection();
    if (selection && !selection.isCollapsed) return;
    const unit = unitAtPoint(buffer, event.clientX, event.clientY);
    if (unit < 0) return;
    indexBuffer(buffer);
    const id = innermostAt(buffer.index, buffer.unitToByte[unit]);
    if (id < 0) {
      select(null);
      return;
    }
    reveal(id, false);
  }

  // ---- Search by kind or name.

  let matches = [];
  let matchAt = -1;
  function runSearch() {
    const query = searchBox.value.trim().toLowerCase();
    matches = [];
    matchAt = -1;
    if (query) {
      finishWalk();
      for (let i = 0; i < nodeCount; ++i) {
        const node = nodes[walkOrder[i]];
        const name = node.name ? node.name.text.toLowerCase() : '';
        if (node.kind.toLowerCase().includes(query) || name.includes(query))
          matches.push(walkOrder[i]);
      }
    }
    searchStatus.textContent = query ? (matches.length ? '' : 'no match') : '';
  }
  function step(delta) {
    if (!matches.length) return;
    matchAt = (matchAt + delta + matches.length) % matches.length;
    reveal(matches[matchAt], false);
    searchStatus.textContent = (matchAt + 1) + ' of ' + matches.length;
  }
  searchBox.addEventListener('input', runSearch);
  searchBox.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      step(event.shiftKey ? -1 : 1);
    } else if (event.key === 'Escape') {
      if (selectedItem) focusItem(selectedItem);
      else if (treeView.firstElementChild) focusItem(treeView.firstElementChild);
    }
  });
  nextButton.addEventListener('click', () => step(1));
  previousButton.addEventListener('click', () => step(-1));

  // ---- The first levels.

  const rootItem = makeRow(tree.root, '', 1, true);
  treeView.appendChild(rootItem);
  rootItem.tabIndex = 0;
  focusedItem = rootItem;
  (function expandFirstLevels() {
    let level = [rootItem];
    for (let depth = 0; depth < INITIAL_DEPTH && level.length; ++depth) {
      const next = [];
      for (const item of level) {
        if (rowsMade >= INITIAL_ROW_BUDGET) return;
        expand(item);
        if (item.group)
          for (const child of item.group.element.children)
            if (child.getAttribute('aria-expanded') === 'false') next.push(child);
      }
      level = next;
    }
  })();
  afterPaint(walkInTasks);
})();
