// A CommonJS script as a user writes it: both entries through require().
// Prints the bitstring of six 05 bytes, what it unpacks to, the library's
// version and the status of a usage run of the console repacker.
const { init, pack, unpack, version, BitstringError, ERROR_LENGTH } = require('bitstring-tools');
const { createBitstringTools } = require('bitstring-tools/cli');

init().then(async () => {
  const { bitstring } = pack(new Uint8Array([5, 5, 5, 5, 5, 5]));
  const hex = (bytes) => Buffer.from(bytes).toString('hex');
  let refusal = '';
  try {
    unpack(bitstring, { length: 4 });
  } catch (error) {
    refusal = error instanceof BitstringError && error.code === ERROR_LENGTH ? 'ERROR_LENGTH' : String(error);
  }
  const tools = await createBitstringTools();
  console.log(hex(bitstring), hex(unpack(bitstring)), version(), refusal, tools.runTool('repacker', ['repacker'], {}).status);
});
