// The explorer pages in headless Chromium, as a user meets them: hovering, clicking in the source,
// expanding, following shared links, the keyboard, search; the hostile page; the large page's
// opening time and size, printed as benchmark figures.
//
//   node explorer.test.mjs PAGE_DIR TOOL_DIR CHROMIUM
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {createRequire} from 'node:module';
import {pathToFileURL} from 'node:url';

const [pageDir, toolDir, chromiumPath] = process.argv.slice(2);
const {chromium} = createRequire(path.join(path.resolve(toolDir), 'node_modules', '.'))(
  'playwright-core');

const readJSON = (name) => JSON.parse(fs.readFileSync(path.join(pageDir, name), 'utf8'));
const bytesOf = (base64) => Buffer.from(base64, 'base64');
const decode = (bytes) => new TextDecoder('utf-8').decode(bytes);
const pageURL = (name) => pathToFileURL(path.join(pageDir, name)).href;

let failures = 0;
async function check(name, body) {
  try {
    await body();
    console.log('ok: ' + name);
  } catch (error) {
    ++failures;
    console.log('FAILED: ' + name + '\n' + (error.stack || error));
  }
}

const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tesk-explorer-'));
const context = await chromium.launchPersistentContext(userDataDir, {
  executablePath: chromiumPath,
  headless: true,
  chromiumSandbox: process.getuid ? process.getuid() !== 0 : true,
  args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  viewport: {width: 1280, height: 720},
});

// A page with its console errors, uncaught errors, dialogs and requests recorded.
async function openPage(name, viewport) {
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  const record = {errors: [], dialogs: [], requests: []};
  page.on('console', (message) => {
    if (message.type() === 'error') record.errors.push(message.text());
  });
  page.on('pageerror', (error) => record.errors.push(String(error)));
  page.on('dialog', async (dialog) => {
    record.dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  page.on('request', (request) => record.requests.push(request.url()));
  await page.goto(pageURL(name));
  await page.locator('[role="treeitem"]').first().waitFor();
  // The shown buffer's lines are made once the tree has been painted.
  await page.waitForFunction(() => !document.querySelector('.buffer:not([hidden])') ||
                                   document.querySelector('.buffer:not([hidden]) .line'));
  return {page, record};
}

// The tree as embedded in the page, read independently of the page's script.
async function embeddedTree(page) {
  return JSON.parse(await page.locator('#tesk-tree').textContent());
}

// Clicks every collapsed twisty until the whole tree is expanded.
async function expandAll(page) {
  for (;;) {
    const count = await page.evaluate(() => {
      const items = document.querySelectorAll('[role="treeitem"][aria-expanded="false"]');
      for (const item of items) item.querySelector(':scope > .row > .twisty').click();
      for (const more of document.querySelectorAll('.item.more > .row')) more.click();
      return items.length;
    });
    if (!count) return;
  }
}

function keyOf(tree, id) {
  const node = tree.nodes[id];
  return [node.kind, node.range ? node.range.begin : null, node.range ? node.range.end : null];
}

// The first places, in document order, as [id, kind, begin, end, types].
async function firstPlaces(page, tree) {
  const rows = await page.evaluate(() =>
    [...document.querySelectorAll('[role="treeitem"]:not(.shared):not(.more)')].map((item) => ({
      id: Number(item.dataset.node),
      types: [...item.querySelectorAll(':scope > .row .f-type')].map((e) => e.textContent),
    })));
  return rows.map((row) => [...keyOf(tree, row.id), row.types]);
}

// The byte offsets of the source against UTF-16 indices of its decoded text.
function unitIndex(bytes) {
  const starts = new Map();  // byte offset of each character's start -> UTF-16 index
  let unit = 0;
  for (let b = 0; b < bytes.length;) {
    let width = 1;
    const lead = bytes[b];
    if (lead >= 0xF0 && lead <= 0xF4) width = 4;
    else if (lead >= 0xE0) width = 3;
    else if (lead >= 0xC2 && lead < 0xE0) width = 2;
    const piece = decode(bytes.subarray(b, b + width));
    if (width > 1 && (piece.length > 2 || piece.includes('\uFFFD'))) width = 1;
    starts.set(b, unit);
    unit += decode(bytes.subarray(b, b + width)).length;
    b += width;
  }
  starts.set(bytes.length, unit);
  return starts;
}

// Hovers each first-place row: the marks hold exactly the text of its range, and the name marks
// exactly the text of its name's range; nothing outside the source pane is a mark.
async function checkHovers(page, tree, sourceBytes) {
  const ids = await page.evaluate(() =>
    [...document.querySelectorAll('[role="treeitem"]:not(.shared):not(.more)')]
      .map((item) => Number(item.dataset.node)));
  let withRange = 0;
  for (const id of ids) {
    const node = tree.nodes[id];
    const row = page.locator(`[role="treeitem"][data-node="${id}"]:not(.shared) > .row`);
    await row.scrollIntoViewIfNeeded();
    await row.hover();
    const marks = await page.evaluate(() => ({
      all: [...document.querySelectorAll('mark')].map((m) => m.textContent).join(''),
      names: [...document.querySelectorAll('mark.name')].map((m) => m.textContent).join(''),
      outside: [...document.querySelectorAll('mark')].filter((m) => !m.closest('.buffer')).length,
    }));
    assert.equal(marks.outside, 0);
    const range = node.range;
    if (!range || range.begin === range.end) {
      assert.equal(marks.all, '', `${node.kind} #${id} has no range, yet text is marked`);
      continue;
    }
    ++withRange;
    assert.equal(marks.all, decode(sourceBytes.subarray(range.begin, range.end)),
      `the marks of ${node.kind} #${id}`);
    const name = node.name && node.name.range;
    if (name && name.begin >= range.begin && name.end <= range.end)
      assert.equal(marks.names, decode(sourceBytes.subarray(name.begin, name.end)),
        `the name marks of ${node.kind} #${id}`);
  }
  assert.ok(withRange > 0, 'no row has a range');
  await page.mouse.move(0, 0);
}

// Clicks every character of the source: the selected row and its ancestors are the path that
// findNodesAt gives for the character's first byte.
async function checkClicks(page, tree, sourceBytes, expectedPaths) {
  const starts = unitIndex(sourceBytes);
  const text = decode(sourceBytes);
  let clicked = 0;
  for (let offset = 0; offset < sourceBytes.length; ++offset) {
    if (!starts.has(offset)) continue;  // inside a character: no place to click
    const unit = starts.get(offset);
    const lineIndex = text.slice(0, unit).split('\n').length - 1;
    const column = unit - (text.lastIndexOf('\n', unit - 1) + 1);
    const point = await page.evaluate(([lineIndex, column]) => {
      const line = document.querySelectorAll('.buffer:not([hidden]) .line')[lineIndex];
      const code = line.querySelector('.code');
      const walker = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
      let index = column;
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (index < node.data.length) {
          const range = document.createRange();
          range.setStart(node, index);
          range.setEnd(node, index + 1);
          const box = range.getBoundingClientRect();
          if (node.data[index] === '\n') {
            const lineBox = line.getBoundingClientRect();
            return {x: Math.max(box.right + 2, lineBox.right - 4), y: box.top + box.height / 2};
          }
          return {x: box.left + box.width / 2, y: box.top + box.height / 2};
        }
        index -= node.data.length;
      }
      return null;
    }, [lineIndex, column]);
    assert.ok(point, `no box for byte ${offset}`);
    await page.mouse.click(point.x, point.y);
    const shown = await page.evaluate(() => {
      const selected = document.querySelector('[role="treeitem"][aria-selected="true"]');
      const chain = [];
      for (let item = selected; item; item = item.parentElement.closest('[role="treeitem"]'))
        chain.unshift(Number(item.dataset.node));
      return chain;
    });
    const expected = expectedPaths[offset];
    assert.deepEqual(shown.map((id) => keyOf(tree, id)), expected,
      `the path at byte ${offset} (${JSON.stringify(text.slice(unit, unit + 12))})`);
    ++clicked;
  }
  return clicked;
}

async function checkAccessibleStructure(page, tree) {
  const problems = await page.evaluate((nodes) => {
    const problems = [];
    const treeElement = document.querySelector('[role="tree"]');
    if (!treeElement) problems.push('no tree');
    for (const item of document.querySelectorAll('[role="treeitem"]')) {
      if (item.classList.contains('more')) continue;
      const node = nodes[Number(item.dataset.node)];
      const label = document.getElementById(item.getAttribute('aria-labelledby'));
      if (!label || !label.textContent.startsWith(node.kind))
        problems.push(`#${item.dataset.node}: name does not start with ${node.kind}`);
      if (!['true', 'false'].includes(item.getAttribute('aria-selected')))
        problems.push(`#${item.dataset.node}: aria-selected missing`);
      const parent = item.parentElement.closest('[role="treeitem"]');
      const level = Number(item.getAttribute('aria-level'));
      if (level !== (parent ? Number(parent.getAttribute('aria-level')) + 1 : 1))
        problems.push(`#${item.dataset.node}: aria-level ${level}`);
      const group = item.querySelector(':scope > [role="group"]');
      const hasChildren = Boolean(group && group.children.length > 0);
      if (hasChildren !== item.hasAttribute('aria-expanded'))
        problems.push(`#${item.dataset.node}: aria-expanded does not match its children`);
    }
    for (const region of document.querySelectorAll('.buffer'))
      if (region.getAttribute('role') !== 'region' || !region.getAttribute('aria-label'))
        problems.push('a source pane is not a named region');
    return problems;
  }, tree.nodes);
  assert.deepEqual(problems, []);
}

async function focusedNode(page) {
  return page.evaluate(() => {
    const item = document.activeElement.closest('[role="treeitem"]');
    return item ? Number(item.dataset.node) : null;
  });
}

// ---- The example's page.

const example = readJSON('example.json');
const exampleSource = bytesOf(example.source);

await check('example page: loads with no error and no request but itself', async () => {
  const {page, record} = await openPage('example.html');
  assert.deepEqual(record.errors, []);
  assert.deepEqual(record.requests, [pageURL('example.html')]);
  const tree = await embeddedTree(page);
  // The first levels are expanded, the rest is not made yet.
  assert.equal(await page.locator('[role="tree"] > [role="treeitem"]').getAttribute('aria-expanded'),
    'true');
  const made = await page.locator('[role="treeitem"]').count();
  assert.ok(made > 1 && made < tree.nodes.length, `${made} rows made at first`);
  const region = page.locator('[role="region"][aria-label="module.tesk"]');
  assert.equal(await region.textContent(), decode(exampleSource));
  await page.close();
});

await check('example page: rows in walking order, types printed as the library prints them, ' +
            'accessible structure', async () => {
  const {page} = await openPage('example.html');
  const tree = await embeddedTree(page);
  await expandAll(page);
  const expected = example.walk.map(([kind, begin, end, types]) =>
    [kind, begin, end, types.map((t) => decode(bytesOf(t)))]);
  assert.deepEqual(await firstPlaces(page, tree), expected);
  await checkAccessibleStructure(page, tree);
  await page.close();
});

await check('example page: hovering a row marks exactly its range and its name', async () => {
  const {page} = await openPage('example.html');
  const tree = await embeddedTree(page);
  await expandAll(page);
  await checkHovers(page, tree, exampleSource);
  await page.close();
});

await check('example page: clicking each byte of the source selects what findNodesAt finds',
  async () => {
    const {page} = await openPage('example.html', {width: 2400, height: 1000});
    const tree = await embeddedTree(page);
    const clicked = await checkClicks(page, tree, exampleSource, example.at);
    assert.equal(clicked, exampleSource.length);
    await page.close();
  });

await check('example page: collapse, expand, rows made on first expansion', async () => {
  const {page} = await openPage('example.html');
  const collapsed = page.locator('[role="treeitem"][aria-expanded="false"]').first();
  const id = await collapsed.getAttribute('data-node');
  const item = page.locator(`[role="treeitem"][data-node="${id}"]:not(.shared)`);
  assert.equal(await item.locator(':scope > [role="group"]').count(), 0);
  await item.locator(':scope > .row > .twisty').click();
  assert.equal(await item.getAttribute('aria-expanded'), 'true');
  const children = item.locator(':scope > [role="group"] > [role="treeitem"]');
  assert.ok(await children.count() > 0);
  assert.ok(await children.first().isVisible());
  await item.locator(':scope > .row > .twisty').click();
  assert.equal(await item.getAttribute('aria-expanded'), 'false');
  assert.equal(await children.first().isVisible(), false);
  await item.locator(':scope > .row > .twisty').click();
  assert.ok(await children.first().isVisible());
  await page.close();
});

await check('example page: a shared link selects the first place', async () => {
  const {page} = await openPage('example.html');
  await expandAll(page);
  const shared = page.locator('[role="treeitem"].shared').last();
  const id = await shared.getAttribute('data-node');
  assert.equal(await shared.locator('.shared-link').textContent(), `shared: #${id}`);
  // Collapse everything below the root, so following the link must expand the way there.
  await page.evaluate(() => {
    for (const item of [...document.querySelectorAll('[role="treeitem"][aria-expanded="true"]')]
      .reverse()) if (item.getAttribute('aria-level') !== '1')
      item.querySelector(':scope > .row > .twisty').click();
  });
  await page.evaluate((id) => {
    const link = document.querySelector(`[role="treeitem"].shared[data-node="${id}"] .shared-link`);
    link.click();
  }, id);
  const selected = page.locator('[role="treeitem"][aria-selected="true"]');
  assert.equal(await selected.count(), 1);
  assert.equal(await selected.getAttribute('data-node'), id);
  assert.equal(await selected.evaluate((e) => e.classList.contains('shared')), false);
  assert.ok(await selected.locator(':scope > .row').isVisible());
  await page.close();
});

await check('example page: keyboard moves as in a tree view', async () => {
  const {page} = await openPage('example.html');
  const tree = await embeddedTree(page);
  const root = page.locator('[role="tree"] > [role="treeitem"]');
  await root.locator(':scope > .row .kind').click();
  assert.equal(await focusedNode(page), tree.root);
  const firstChild = Number(await root.locator(':scope > [role="group"] > [role="treeitem"]')
    .first().getAttribute('data-node'));
  await page.keyboard.press('ArrowDown');
  assert.equal(await focusedNode(page), firstChild);
  await page.keyboard.press('ArrowUp');
  assert.equal(await focusedNode(page), tree.root);
  await page.keyboard.press('ArrowRight');  // expanded: into the first child
  assert.equal(await focusedNode(page), firstChild);
  await page.keyboard.press('ArrowLeft');   // the child is expanded: collapse it
  const child = page.locator(`[role="treeitem"][data-node="${firstChild}"]:not(.shared)`);
  assert.equal(await child.getAttribute('aria-expanded'), 'false');
  await page.keyboard.press('ArrowRight');  // collapsed: expand it
  assert.equal(await child.getAttribute('aria-expanded'), 'true');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');   // collapsed: to the parent
  assert.equal(await focusedNode(page), tree.root);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');   // past the collapsed child, to its next sibling
  const second = Number(await root.locator(':scope > [role="group"] > [role="treeitem"]')
    .nth(1).getAttribute('data-node'));
  assert.equal(await focusedNode(page), second);
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('[role="treeitem"][aria-selected="true"]')
    .getAttribute('data-node'), String(second));
  await page.close();
});

await check('example page: "/" searches by kind and by name, next and previous', async () => {
  const {page} = await openPage('example.html');
  const tree = await embeddedTree(page);
  await page.locator('[role="tree"] > [role="treeitem"] > .row .kind').click();
  await page.keyboard.press('/');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
    'Search by kind or name');
  const selectedName = async () => {
    const id = Number(await page.locator('[role="treeitem"][aria-selected="true"]')
      .getAttribute('data-node'));
    const node = tree.nodes[id];
    return node.kind + ' ' + (node.name ? node.name.text : '');
  };
  await page.keyboard.type('patterndecl');
  await page.keyboard.press('Enter');
  assert.equal(await selectedName(), 'PatternDecl FoldDoubleNegation');
  await page.keyboard.press('Enter');
  assert.equal(await selectedName(), 'PatternDecl Commute');
  await page.keyboard.press('Shift+Enter');
  assert.equal(await selectedName(), 'PatternDecl FoldDoubleNegation');
  await page.locator('.search-box').fill('SwapOperands');
  await page.locator('.search-next').click();
  assert.equal(await selectedName(), 'UserRewriteDecl SwapOperands');
  assert.equal(await page.locator('.search-status').textContent(), '1 of 1');
  await page.locator('.search-box').fill('no such thing');
  assert.equal(await page.locator('.search-status').textContent(), 'no match');
  await page.close();
});

await check('the command\'s page of the example\'s JSON form and source', async () => {
  const {page, record} = await openPage('command.html');
  const fromCommand = await page.locator('#tesk-tree').textContent();
  assert.deepEqual(record.errors, []);
  assert.equal(await page.title(), 'module.json');
  assert.equal(await page.locator('[role="region"][aria-label="module.tesk"]').textContent(),
    decode(exampleSource));
  const {page: examplePage} = await openPage('example.html');
  assert.equal(fromCommand, await examplePage.locator('#tesk-tree').textContent());
  await examplePage.close();
  await page.close();
});

// ---- Hostile texts.

const hostile = readJSON('hostile.json');
const hostileAt = readJSON('hostile-at.json');
const hostileSource = bytesOf(hostileAt.source);
const [constraintName, patternName, codeBlock, docComment, title, bufferName] =
  hostile.texts.map((t) => decode(bytesOf(t)));

await check('hostile page: texts stay text', async () => {
  const {page, record} = await openPage('hostile.html');
  const tree = await embeddedTree(page);
  await expandAll(page);
  // Everything that could run did.
  await page.waitForTimeout(200);
  assert.deepEqual(record.dialogs, []);
  assert.deepEqual(record.errors, []);
  assert.deepEqual(record.requests, [pageURL('hostile.html')]);
  const made = await page.evaluate(() => ({
    tags: [...new Set([...document.querySelectorAll('*')].map((e) => e.localName))].sort(),
    scripts: document.scripts.length,
    handlers: [...document.querySelectorAll('*')].flatMap((e) =>
      [...e.attributes].map((a) => a.name)).filter((name) => name.startsWith('on')),
  }));
  const allowed = ['body', 'button', 'dd', 'div', 'dl', 'dt', 'h1', 'h2', 'head', 'header',
    'html', 'input', 'main', 'mark', 'meta', 'p', 'script', 'section', 'span', 'style', 'title'];
  assert.deepEqual(made.tags.filter((tag) => !allowed.includes(tag)), []);
  assert.equal(made.scripts, 3);
  assert.deepEqual(made.handlers, []);
  assert.equal(await page.title(), title);
  assert.equal(await page.locator('.title').textContent(), title);
  const names = await page.locator('[role="treeitem"]:not(.shared) > .row .f-name').allTextContents();
  assert.ok(names.includes(constraintName), JSON.stringify(names));
  assert.ok(names.includes(patternName), JSON.stringify(names));
  assert.equal(await page.locator('[role="tab"]').textContent(), bufferName);
  const region = page.locator('[role="region"].buffer');
  assert.equal(await region.getAttribute('aria-label'), bufferName);
  assert.equal(await region.textContent(), decode(hostileSource));
  // The details of the constraint show its texts in full.
  const constraintId = tree.nodes.findIndex((n) => n.kind === 'UserConstraintDecl');
  await page.locator(`[role="treeitem"][data-node="${constraintId}"] > .row .kind`).click();
  const shown = await page.evaluate(() => Object.fromEntries(
    [...document.querySelectorAll('.details dt')].map((dt) =>
      [dt.textContent, dt.nextElementSibling.textContent])));
  assert.equal(shown.codeBlock, codeBlock);
  assert.equal(shown.docComment, docComment);
  assert.equal(shown.name, constraintName);
  await page.close();
});

await check('hostile page: marks and clicks past multi-byte and malformed bytes', async () => {
  const {page} = await openPage('hostile.html', {width: 2400, height: 1000});
  const tree = await embeddedTree(page);
  await expandAll(page);
  const expected = hostileAt.walk.map(([kind, begin, end, types]) =>
    [kind, begin, end, types.map((t) => decode(bytesOf(t)))]);
  assert.deepEqual(await firstPlaces(page, tree), expected);
  await checkHovers(page, tree, hostileSource);
  const clicked = await checkClicks(page, tree, hostileSource, hostileAt.at);
  assert.ok(clicked < hostileSource.length, 'the multi-byte characters were clicked once each');
  await page.close();
});

// ---- The screenshot: the example's page with a node hovered.

await check('example page: screenshot with a node hovered', async () => {
  const {page} = await openPage('example.html');
  const tree = await embeddedTree(page);
  const id = tree.nodes.findIndex((n) => n.kind === 'OperationExpr' && n.name === undefined &&
    n.range && n.range.line === 16);
  assert.ok(id >= 0);
  // Collapse the declarations before the last pattern, then reach the operation by a click on
  // its first character in the source.
  await page.evaluate(() => {
    const items = document.querySelectorAll('[role="tree"] > [role="treeitem"] > [role="group"] > ' +
                                            '[role="treeitem"][aria-expanded="true"]');
    for (const item of [...items].slice(0, -1)) item.querySelector(':scope > .row > .twisty').click();
  });
  const node = tree.nodes[id];
  const line = page.locator('.buffer .line').nth(node.range.line - 1).locator('.code');
  const box = await line.evaluate((code, column) => {
    const range = document.createRange();
    range.setStart(code.firstChild, column - 1);
    range.setEnd(code.firstChild, column);
    const r = range.getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2};
  }, node.range.column);
  await page.mouse.click(box.x, box.y);
  assert.equal(await page.locator('[role="treeitem"][aria-selected="true"]').getAttribute('data-node'),
    String(id));
  const row = page.locator(`[role="treeitem"][data-node="${id}"]:not(.shared) > .row`);
  await row.hover();
  assert.ok((await page.locator('mark').count()) > 0);
  await page.screenshot({path: path.join(pageDir, 'explorer.png')});
  await page.close();
});

// ---- The large page: opening time (a benchmark figure, not a pass condition) and size.

const large = readJSON('large.json');
await check('large page: opens, and its size against the compact JSON form', async () => {
  const html = fs.readFileSync(path.join(pageDir, 'large.html'), 'utf8');
  const script = html.slice(html.lastIndexOf('<script>') + 8, html.lastIndexOf('</script>'));
  const style = html.slice(html.indexOf('<style>') + 7, html.indexOf('</style>'));
  const fixed = Buffer.byteLength(script) + Buffer.byteLength(style);
  const size = fs.statSync(path.join(pageDir, 'large.html')).size;
  const ratio = (size - fixed) / large.compactJSONBytes;
  console.log(`BENCHMARK explorer_page_size nodes=${large.nodes} page_bytes=${size} ` +
    `compact_json_bytes=${large.compactJSONBytes} source_bytes=${large.sourceBytes} ` +
    `script_and_style_bytes=${fixed} ratio_without_script_and_style=${ratio.toFixed(3)}`);
  assert.ok(size <= 1.3 * large.compactJSONBytes + fixed,
    `the page is ${ratio.toFixed(3)}x the compact JSON form`);

  const shownTimes = [], clickableTimes = [], selectedTimes = [];
  for (let run = 0; run < 3; ++run) {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    // The page's own clock at the moment its first row became selected, however long the
    // harness then takes to notice.
    await page.addInitScript(() => {
      window.firstSelectionAt = null;
      new MutationObserver((records) => {
        if (window.firstSelectionAt !== null) return;
        for (const {target} of records)
          if (target.getAttribute('role') === 'treeitem' &&
              target.getAttribute('aria-selected') === 'true')
            window.firstSelectionAt = performance.now();
      }).observe(document, {subtree: true, attributes: true, attributeFilter: ['aria-selected']});
    });
    await page.goto(pageURL('large.html'), {waitUntil: 'commit'});
    const firstRow = page.locator('[role="tree"] [role="treeitem"] > .row').first();
    await firstRow.waitFor({state: 'visible'});
    // Clicked as soon as it shows; the paint is looked up afterwards, from the page's record.
    await firstRow.locator('.kind').click();
    await page.locator('[role="treeitem"][aria-selected="true"]').waitFor();
    clickableTimes.push(await page.evaluate(() =>
      new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())))));
    selectedTimes.push(await page.evaluate(() => window.firstSelectionAt));
    assert.ok(selectedTimes[run] > 0, 'the page recorded no selection of a row');
    // Nothing of the body is content before the script has built the page, rows included, so
    // the first contentful paint is the one that shows the first rows.
    shownTimes.push(await page.evaluate(() => new Promise((resolve) => {
      new PerformanceObserver((list, observer) => {
        const paint = list.getEntriesByName('first-contentful-paint')[0];
        if (!paint) return;
        observer.disconnect();
        resolve(paint.startTime);
      }).observe({type: 'paint', buffered: true});
    })));
    assert.deepEqual(errors, []);
    if (run === 0) {
      // The last node of the source is found by a click, far from the first rows.
      await page.locator('.buffer .line').last().scrollIntoViewIfNeeded();
      const last = page.locator('.buffer .line').nth(-2).locator('.code');
      await last.click({position: {x: 30, y: 5}});
      const selected = await page.locator('[role="treeitem"][aria-selected="true"]')
        .getAttribute('aria-level');
      assert.ok(Number(selected) > 2, `a click at the end selected a row at level ${selected}`);
    }
    await page.close();
  }
  const median = (values) => [...values].sort((a, b) => a - b)[1];
  console.log(`BENCHMARK explorer_page_open nodes=${large.nodes} ` +
    `first_rows_painted_ms=${median(shownTimes).toFixed(0)} ` +
    `first_row_selected_ms=${median(selectedTimes).toFixed(0)} ` +
    `first_row_clicked_ms=${median(clickableTimes).toFixed(0)} (median of 3; target 1000)`);
});

await context.close();
fs.rmSync(userDataDir, {recursive: true, force: true});
if (failures) {
  console.log(`${failures} check(s) failed`);
  process.exit(1);
}
console.log('all checks passed');
