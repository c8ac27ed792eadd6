#!/usr/bin/env node
// Checks every answer the route tests met against the API document, with a validator made
// for OpenAPI 2.0 documents: each exchange must match one documented operation, its status
// must be one the operation lists, and its body must be what that answer's schema says.
//
//   node validate_answers.js FOLDER
//
// FOLDER holds document.json and the exchanges-*.jsonl files the test server kept
// (NORVALE_API_EXCHANGES). Prints every violation, grouped, and exits 1 when there is one.
'use strict';
const fs = require('fs');
const path = require('path');
const { Handler } = require('swagger-object-validator');

const folder = process.argv[2];
if (!folder) {
  console.error('usage: validate_answers.js FOLDER');
  process.exit(2);
}
const doc = JSON.parse(fs.readFileSync(path.join(folder, 'document.json'), 'utf8'));

// An object of any members ("additionalProperties": true, as the format has it) is a
// schema the validator cannot follow: such an object is marked instead, and a member it
// does not name is let pass in that object alone. Every other object is closed.
const anyMembers = 'x-any-members';
(function markOpenObjects(node) {
  if (Array.isArray(node)) return node.forEach(markOpenObjects);
  if (!node || typeof node !== 'object') return;
  if (node.additionalProperties === true) {
    delete node.additionalProperties;
    node[anyMembers] = true;
  }
  Object.values(node).forEach(markOpenObjects);
})(doc);
const validator = new Handler(doc, {
  allowXNullable: true,
  allowAdditionalProperties: false,
  ignoreError: (error, value, schema) => error.errorType === 'ADDITIONAL_PROPERTY' && schema[anyMembers] === true,
});

// An answer as the operation lists it: its own, or one of the document's shared answers.
function listedAnswer(op, status) {
  const answer = op.responses[String(status)] || op.responses.default;
  if (answer && answer.$ref) return doc.responses[answer.$ref.replace('#/responses/', '')];
  return answer;
}

// The document's operations as (method, pattern) pairs, in the document's order.
const base = doc.basePath && doc.basePath !== '/' ? doc.basePath : '';
const operations = [];
for (const [template, item] of Object.entries(doc.paths)) {
  const pattern = new RegExp(
    '^' + (base + template).replace(/[.*+?^$()|[\]\\]/g, '\\$&').replace(/\{[^}/]+\}/g, '[^/]+') + '/?$', 'i');
  for (const [method, op] of Object.entries(item)) {
    if (method === 'parameters') continue;
    operations.push({ method: method.toUpperCase(), template, pattern, op });
  }
}
// A literal segment wins over a parameter where both match ("/orders/most-ordered").
const literalness = (t) => t.split('/').filter((s) => s && !s.startsWith('{')).length;
operations.sort((a, b) => literalness(b.template) - literalness(a.template));

function operationOf(method, target) {
  const p = target.split('?')[0];
  const wanted = method === 'HEAD' ? 'GET' : method;
  return operations.find((o) => o.method === wanted && o.pattern.test(decodeURI(p)));
}

// The router's own answers, as plain text or in the error envelope: 404 "Cannot <method>
// <path>", 405 "Method Not Allowed"; and below /v1 the guards' 401 and 403.
function unrouted(x, target) {
  let message = x.body;
  if (/^application\/json/.test(x.contentType || '')) {
    try {
      const body = JSON.parse(x.body);
      if (body.success !== false || typeof body.error.message !== 'string') return false;
      message = body.error.message;
    } catch (e) {
      return false;
    }
  } else if (!/^text\/plain/.test(x.contentType || '')) {
    return x.method === 'HEAD' && (x.status === 404 || x.status === 405);
  }
  if (x.status === 404) return x.method === 'HEAD' || message.startsWith(`Cannot ${x.method} `);
  if (x.status === 405) return x.method === 'HEAD' || message === 'Method Not Allowed';
  return (x.status === 401 || x.status === 403) && message !== x.body && /^\/v1\//i.test(target);
}

const violations = new Map();  // "<what>" -> {count, example}
function violation(what, example) {
  const v = violations.get(what) || { count: 0, example };
  v.count += 1;
  violations.set(what, v);
}

async function main() {
  const files = fs.readdirSync(folder).filter((f) => /^exchanges-.*\.jsonl$/.test(f));
  let exchanges = 0;
  for (const file of files) {
    const lines = fs.readFileSync(path.join(folder, file), 'utf8').split('\n').filter(Boolean);
    for (const line of lines) {
      const x = JSON.parse(line);
      exchanges += 1;
      const target = x.target.split('?')[0];
      const where = `${x.method} ${target} -> ${x.status} (${x.test})`;
      // The documentation page and the document itself are served beside the API, not
      // through its envelope: what they answer is the page test's to check.
      if (/^\/v1\/swagger(\/|$)/i.test(target)) continue;
      const found = operationOf(x.method, x.target);
      if (!found) {
        // A request no route takes must be answered as such: the plain-text 404 or 405,
        // or, below /v1, the refusal of a guard that stands before them.
        if (!unrouted(x, target)) violation(`no operation for ${x.method} ${target} -> ${x.status}`, where);
        continue;
      }
      const name = `${found.method} ${base}${found.template}`;
      const answer = listedAnswer(found.op, x.status);
      if (!answer) {
        violation(`${name}: status ${x.status} is not listed`, where);
        continue;
      }
      if (x.method === 'HEAD' || !answer.schema) continue;
      // A text is a plain-text body where the operation produces text; anything else, JSON.
      const asText = answer.schema.type === 'string' && (found.op.produces || []).includes('text/plain');
      let body;
      if (asText && /^text\/plain/.test(x.contentType || '')) {
        body = x.body;
      } else if (!/^application\/json/.test(x.contentType || '')) {
        const documented = asText ? 'text' : 'JSON';
        violation(
            `${name} ${x.status}: answered ${x.contentType || 'no content type'}, documented as ${documented}`, where);
        continue;
      } else {
        try {
          body = JSON.parse(x.body);
        } catch (e) {
          violation(`${name} ${x.status}: the body is not JSON`, where);
          continue;
        }
      }
      const result = await validator.validateModel(body, answer.schema);
      for (const e of result.errors) {
        const trace = e.trace.map((t) => t.stepName + (t.arrayPos !== undefined ? `[]` : '')).join('/');
        const detail = e.errorType + (e.typeShouldBe ? ` (should be ${e.typeShouldBe}, is ${e.typeIs})` : '');
        violation(`${name} ${x.status}: ${detail} at ${trace}`, where);
      }
    }
  }
  const sorted = [...violations.entries()].sort((a, b) => b[1].count - a[1].count);
  let total = 0;
  for (const [what, v] of sorted) {
    total += v.count;
    console.log(`${String(v.count).padStart(5)}  ${what}\n       e.g. ${v.example}`);
  }
  console.log(`${exchanges} answers of ${files.length} test programs checked: ${total} violations of ${sorted.length} kinds`);
  process.exit(total === 0 && exchanges > 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(2);
});
