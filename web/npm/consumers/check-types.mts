// Compiled, not run, against the installed package's declarations: the uses
// a program makes of the module pass, and each marked wrong use is an error
// (the compiler fails on a mark without one).
import createBitstringTools, { type RepackerResult, type Token, type ToolRun } from 'bitstring-tools';

const tools = await createBitstringTools();
const image = new Uint8Array(tools.IMAGE_SIZE);
const packed: ToolRun<RepackerResult> = tools.runTool('repacker', ['repacker', 'a.bin', 'game.rom', '1A000'],
  { 'a.bin': new Uint16Array([1, 2, 3]), 'game.rom': image.buffer }, { otherMode: true });
const patched: Uint8Array | undefined = packed.files['game.rom'];
const numbers: (number | undefined)[] = [packed.result.dest, packed.result.cacheValue, packed.result.cacheCount,
  packed.result.length, packed.result.otherModeLength, packed.result.changed?.start, packed.result.changed?.end];
const texts: string[] = [packed.stdout, packed.stderr, String(packed.status)];
const unpacked = tools.runTool('unpacker', ['unpacker', 'game.rom', 'out.bin', '1A000', '10'], { 'game.rom': image });
const cut: boolean | undefined = unpacked.result.lengthCut;
const deltas: number[][] = (unpacked.result.tokens ?? []).map((token) =>
  token.kind === 'copy' ? token.deltas.slice(0, token.length) : [token.value]);
const slots: number[] = (unpacked.result.tokens ?? []).flatMap((token) => token.kind === 'copy' ? [token.slot] : []);
const scan = tools.parseHex('0x1A000');
const offset: number | false = scan.converted && scan.validOffset && scan.value + scan.significantDigits;
const either = tools.runTool(Math.random() < 0.5 ? 'repacker' : 'unpacker', ['tool'], null);
const limit: number = tools.MAX_BITSTRING_LENGTH + either.status;

// @ts-expect-error: there is no tool of that name
tools.runTool('packer', ['packer']);
// @ts-expect-error: the arguments are texts
tools.runTool('repacker', ['repacker', 0x1a000]);
// @ts-expect-error: a file's content is bytes, not text
tools.runTool('repacker', ['repacker'], { 'a.bin': 'text' });
// @ts-expect-error: the option is otherMode
tools.runTool('repacker', ['repacker'], {}, { othermode: true });
// @ts-expect-error: the unpacker's result has no cache value
const cacheValue = unpacked.result.cacheValue;
// @ts-expect-error: a literal has no slot
const literalSlot = (token: Token) => token.kind === 'literal' && token.slot;
// @ts-expect-error: the repacker's result has no tokens
const packedTokens = packed.result.tokens;
// @ts-expect-error: the constants are read-only
tools.IMAGE_SIZE = 0;
// @ts-expect-error: the scan takes a text
tools.parseHex(0x1a000);

export { patched, numbers, texts, cut, deltas, slots, offset, limit, cacheValue, literalSlot, packedTokens };
