// Reads GitHub Actions files with GitHub's own parser (@actions/workflow-parser,
// the one behind GitHub's editor support) and prints every error it finds:
// action metadata (a file named action.yml or action.yaml) against the action
// schema, anything else as a workflow, parsed and then converted (which checks
// what the schema cannot: job dependencies, expressions, matrix use).
//   node check_workflows.mjs PARSER_DIR FILE...
// PARSER_DIR is the folder npm installed the parser into. Exits 1 when any
// file has an error, 2 on a usage error.
import { readFileSync } from "node:fs";
import { register } from "node:module";
import { basename, join } from "node:path";
import { pathToFileURL } from "node:url";

// The parser imports its schemas as JSON modules the way a bundler reads
// them, without the import attribute Node.js asks for; hand them to Node.js
// as modules whose default export is the parsed file.
const jsonAsModule = `
export async function load(url, context, next) {
  if (!url.endsWith(".json")) return next(url, context);
  const { source } = await next(url, { ...context, format: "json", importAttributes: { type: "json" } });
  return { format: "module", source: "export default " + source, shortCircuit: true };
}`;
register("data:text/javascript," + encodeURIComponent(jsonAsModule));

const [parserDir, ...files] = process.argv.slice(2);
if (!parserDir || files.length === 0) {
  console.error("usage: node check_workflows.mjs PARSER_DIR FILE...");
  process.exit(2);
}
const dist = join(parserDir, "node_modules", "@actions", "workflow-parser", "dist");
const load = (path) => import(pathToFileURL(join(dist, path)).href);
const parser = await load("index.js");
const actions = await load("actions/index.js");

let failed = 0;
for (const file of files) {
  const source = { name: file, content: readFileSync(file, "utf8") };
  const trace = new parser.NoOperationTraceWriter();
  const isAction = /^action\.ya?ml$/.test(basename(file));
  const result = isAction ? actions.parseAction(source, trace) : parser.parseWorkflow(source, trace);
  if (result.value !== undefined && result.context.errors.getErrors().length === 0) {
    if (isAction) {
      actions.convertActionTemplate(result.context, result.value);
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
