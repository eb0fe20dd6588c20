// Loads the Quelvar TextMate grammar with the same engine and regular-expression
// library as the editor, tokenizes sample.qvc line by line (carrying the state
// across lines, as the editor does) and checks the scopes of chosen tokens.
// The npm packages come from the folder named by QV_NODE_DIR (see
// run_grammar_test.sh), so that node_modules stays out of the source tree.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { createRequire } = require('node:module');

const here = __dirname;
const root = path.resolve(here, '..', '..');
const extensionDir = path.join(root, 'editors', 'vscode');
const load = createRequire(path.join(process.env.QV_NODE_DIR || here, 'package.json'));
const vsctm = load('vscode-textmate');
const onig = load('vscode-oniguruma');

const expected = JSON.parse(fs.readFileSync(path.join(here, 'expected.json'), 'utf8'));
const extension = JSON.parse(fs.readFileSync(path.join(extensionDir, 'package.json'), 'utf8'));
const grammarEntry = extension.contributes.grammars[0];
const grammarPath = path.join(extensionDir, grammarEntry.path);

async function loadGrammar() {
  const wasm = fs.readFileSync(path.join(path.dirname(load.resolve('vscode-oniguruma')), 'onig.wasm'));
  const onigLib = onig.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength)).then(() => ({
    createOnigScanner: (patterns) => new onig.OnigScanner(patterns),
    createOnigString: (text) => new onig.OnigString(text),
  }));
  const registry = new vsctm.Registry({
    onigLib,
    loadGrammar: async (scopeName) => scopeName === grammarEntry.scopeName
      ? vsctm.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath)
      : null,
  });
  const grammar = await registry.loadGrammar(grammarEntry.scopeName);
  assert.ok(grammar, `grammar ${grammarEntry.scopeName} did not load`);
  return grammar;
}

// Tokens of every line of a text: [{start, end, text, scopes}] per line.
function tokenizeText(grammar, text) {
  let state = vsctm.INITIAL;
  return text.split('\n').map((line) => {
    const result = grammar.tokenizeLine(line, state);
    state = result.ruleStack;
    return result.tokens.map((t) => ({
      start: t.startIndex, end: t.endIndex, text: line.slice(t.startIndex, t.endIndex), scopes: t.scopes,
    }));
  });
}

function nthIndex(line, text, nth) {
  let at = -1;
  for (let i = 0; i < nth; i++) {
    at = line.indexOf(text, at + 1);
    if (at < 0) return -1;
  }
  return at;
}

let grammarPromise;
const grammar = () => (grammarPromise ??= loadGrammar());

test('the extension folder names its language, file extension and grammar', () => {
  const language = extension.contributes.languages[0];
  assert.deepStrictEqual(language.extensions, ['.qvc']);
  assert.strictEqual(grammarEntry.language, language.id);
  assert.ok(fs.existsSync(path.join(extensionDir, language.configuration)), 'language configuration missing');
  const raw = JSON.parse(fs.readFileSync(grammarPath, 'utf8'));
  assert.strictEqual(raw.scopeName, grammarEntry.scopeName);
  assert.match('#!/usr/bin/env qvlang', new RegExp(language.firstLine));
});

test('chosen tokens of the sample carry their scopes', async () => {
  const sourceLines = fs.readFileSync(path.join(here, 'sample.qvc'), 'utf8').split('\n');
  const lines = tokenizeText(await grammar(), sourceLines.join('\n'));
  const failures = [];
  for (const c of expected.cases) {
    const line = sourceLines[c.line - 1];
    const start = nthIndex(line, c.text, c.nth || 1);
    if (start < 0) {
      failures.push(`line ${c.line}: ${JSON.stringify(c.text)} not in the sample`);
      continue;
    }
    const end = start + c.text.length;
    for (const t of lines[c.line - 1].filter((tok) => tok.start < end && tok.end > start)) {
      const has = t.scopes.includes(c.scope);
      const hasForbidden = c.not && t.scopes.some((s) => s.startsWith(c.not));
      if (!has || hasForbidden) {
        failures.push(`line ${c.line}: ${JSON.stringify(t.text)} of ${JSON.stringify(c.text)} has ` +
          `${t.scopes.join(' ')}; wanted ${c.scope}${c.not ? ` without ${c.not}` : ''}`);
      }
    }
  }
  assert.deepStrictEqual(failures, []);
});

test('every character of the sample outside blanks gets a scope of its own', async () => {
  const lines = tokenizeText(await grammar(), fs.readFileSync(path.join(here, 'sample.qvc'), 'utf8'));
  const bare = [];
  lines.forEach((tokens, i) => {
    for (const t of tokens) {
      if (t.scopes.length === 1 && t.text.trim() !== '') bare.push(`line ${i + 1}: ${JSON.stringify(t.text)}`);
    }
  });
  assert.deepStrictEqual(bare, []);
});

test('every keyword and modifier is highlighted as one, and not its capitalised form', async () => {
  const words = [...expected.keywords, ...expected.modifiers];
  const lines = tokenizeText(await grammar(), words.map((w) => `${w}\n${w[0].toUpperCase()}${w.slice(1)}`).join('\n'));
  const failures = [];
  words.forEach((word, i) => {
    const [exact] = lines[2 * i];
    const [capital] = lines[2 * i + 1];
    if (exact.text !== word || !exact.scopes.some((s) => /^(keyword|storage)\./.test(s))) {
      failures.push(`${word}: ${exact.text} ${exact.scopes.join(' ')}`);
    }
    if (!capital.scopes.includes('string.unquoted.word.quelvar')) {
      failures.push(`${capital.text}: ${capital.scopes.join(' ')}`);
    }
  });
  assert.deepStrictEqual(failures, []);
});
