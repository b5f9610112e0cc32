// Writes a C++ source that holds the JSON Schemas of the ecosystem's message types, taken
// from the installed @foxglove/schemas package, so that the tools carry them without
// reading node_modules at run time. Usage: node embed-schemas.mjs MODULES_DIR OUT.cpp NAME...
import { createRequire } from 'node:module';
import { writeFileSync } from 'node:fs';
import path from 'node:path';

const [modulesDir, outFile, ...names] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(modulesDir), 'index.js'));
const schemas = require('@foxglove/schemas/jsonschema');
const delimiter = 'schema';

const entries = names.map((name) => {
  const schema = schemas[name];
  if (!schema) throw new Error(`@foxglove/schemas has no JSON Schema named ${name}`);
  const text = JSON.stringify(schema);
  if (text.includes(`)${delimiter}"`)) throw new Error(`the schema of ${name} holds the delimiter`);
  return `    {"foxglove.${name}", R"${delimiter}(${text})${delimiter}"},`;
});

writeFileSync(
  outFile,
  [
    '// Generated from @foxglove/schemas by embed-schemas.mjs; do not edit.',
    '#include "tools/formats/FoxgloveSchemas.h"',
    '',
    'namespace wenlox::tools::formats {',
    '',
    'const std::vector<EmbeddedSchema>& foxgloveSchemas() {',
    '    static const std::vector<EmbeddedSchema> schemas{',
    ...entries,
    '    };',
    '    return schemas;',
    '}',
    '',
    '}  // namespace wenlox::tools::formats',
    '',
  ].join('\n'),
);
