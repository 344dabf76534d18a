// Reads GitHub Actions files with GitHub's own parser (@actions/workflow-parser,
// the one behind GitHub's editor support, checked in as one bundled module
// under third_party/workflow-parser/) and prints every error it finds:
// action metadata (a file named action.yml or action.yaml) against the action
// schema, anything else as a workflow, parsed and then converted (which checks
// what the schema cannot: job dependencies, expressions, matrix use).
//   node check_workflows.mjs FILE...
// Exits 1 when any file has an error, 2 on a usage error.
import { readFileSync } from "node:fs";
import { basename } from "node:path";

import * as parser from "../../third_party/workflow-parser/workflow-parser.mjs";

const files = process.argv.slice(2);
if (files.length === 0) {
  console.error("usage: node check_workflows.mjs FILE...");
  process.exit(2);
}

let failed = 0;
for (const file of files) {
  const source = { name: file, content: readFileSync(file, "utf8") };
  const trace = new parser.NoOperationTraceWriter();
  const isAction = /^action\.ya?ml$/.test(basename(file));
  const result = isAction ? parser.parseAction(source, trace) : parser.parseWorkflow(source, trace);
  if (result.value !== undefined && result.context.errors.getErrors().length === 0) {
    if (isAction) {
      parser.convertActionTemplate(result.context, result.value);
    } else {
      await parser.convertWorkflowTemplate(result.context, result.value);
    }
  }
  const errors = result.context.errors.getErrors();
  if (result.value === undefined && errors.length === 0) {
    console.error(`${file}: nothing could be read`);
    failed++;
    continue;
  }
  for (const e of errors) console.error(`${file}: ${e.message}`);
  if (errors.length > 0) failed++;
  else console.log(`${file}: ${isAction ? "action" : "workflow"} OK`);
}
process.exit(failed > 0 ? 1 : 0);
