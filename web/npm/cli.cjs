// bitstring-tools/cli for require(): the console tools, run as their programs run (see cli.d.ts).
'use strict';
const { createBitstringTools } = require('./bitstring-tools.cjs');
module.exports = { createBitstringTools, default: createBitstringTools };
