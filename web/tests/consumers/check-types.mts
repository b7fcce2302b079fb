// Compiled, not run, against the installed package's declarations: the uses
// a program makes of the module pass, and each marked wrong use is an error
// (the compiler fails on a mark without one).
import createBitstringTools, { type Refusal, type RepackerRun, type RepackerResult, type Token, type ToolRun } from 'bitstring-tools/cli';
import { createBitstringTools as namedFactory } from 'bitstring-tools/cli';
import { init, pack, unpack, verify, version, BitstringError, ERROR_LENGTH, OK, type Packed } from 'bitstring-tools';

// ------------------------------------------------------------ the library

await init();
const block: Packed = pack(new Uint8Array(8), { smallest: true, allowZero: false });
const packedBytes: Uint8Array = block.bitstring;
const cache: number = block.cacheValue + block.cacheCount;
const back: Uint8Array = unpack(packedBytes.buffer, { length: packedBytes.length });
const whole: boolean = verify(new DataView(packedBytes.buffer), back, { byteAfter: 0xff }) && version().length > 0;
let refusal: number = OK;
try {
  unpack(packedBytes, { length: 99 });
} catch (error) {
  if (error instanceof BitstringError && error.code === ERROR_LENGTH) refusal = error.code;
}

// The optimal mode by its name and by its earlier one.
const optimalBlock: Packed = pack(new Uint8Array(8), { optimal: true });
const sameBlock: Packed = pack(new Uint8Array(8), { smallest: true });
// @ts-expect-error: the mode is optimal (or smallest), not best
pack(new Uint8Array(1), { best: true });
// @ts-expect-error: the data is bytes, not text
pack('text');
// @ts-expect-error: the length is an option
unpack(packedBytes, 3);
// @ts-expect-error: unpack gives the bytes, not a packed block
const wrongBack: Packed = unpack(packedBytes);
// @ts-expect-error: the console tools are in bitstring-tools/cli
const wrongEntry = import('bitstring-tools').then((library) => library.createBitstringTools);

// ------------------------------------------------------------ the console tools

const tools = await createBitstringTools();
const sameFactory: typeof createBitstringTools = namedFactory;
const image = new Uint8Array(tools.IMAGE_SIZE);
const packed: RepackerRun = tools.runTool('repacker', ['repacker', 'a.bin', 'game.rom', '1A000'],
  { 'a.bin': new Uint16Array([1, 2, 3]), 'game.rom': image.buffer }, { otherMode: true });
const general: ToolRun<RepackerResult> = packed;
// After status 0 the numbers are there; before, they may be missing.
const written: number[] = packed.status === 0 ? [packed.result.length, packed.result.changed.end, packed.result.cacheValue] : [];
// @ts-expect-error: the length of a run not known to have packed may be missing
const unchecked: number = packed.result.length;
const patched: Uint8Array | undefined = packed.files['game.rom'];
const numbers: (number | undefined)[] = [packed.result.dest, packed.result.cacheValue, packed.result.cacheCount,
  packed.result.length, packed.result.otherModeLength, packed.result.changed?.start, packed.result.changed?.end];
const texts: string[] = [packed.stdout, packed.stderr, String(packed.status)];
// A refused run names its check; one that packed has none.
const why: Refusal | null = packed.status === 1 ? packed.refusal : null;
const none: null = packed.status === 0 ? packed.refusal : null;
const unpacked = tools.runTool('unpacker', ['unpacker', 'game.rom', 'out.bin', '1A000', '10'], { 'game.rom': image });
const cut: boolean | undefined = unpacked.result.lengthCut;
const tokenCount: number = unpacked.status === 0 ? unpacked.result.tokens.length : 0;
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
// @ts-expect-error: a refusal is one of the names of the checks
const misnamed: Refusal = 'destination';
// @ts-expect-error: the constants are read-only
tools.IMAGE_SIZE = 0;
// @ts-expect-error: the scan takes a text
tools.parseHex(0x1a000);

export { patched, numbers, texts, cut, deltas, slots, offset, limit, cacheValue, literalSlot, packedTokens, cache, whole,
  refusal, wrongBack, wrongEntry, sameFactory, general, written, unchecked, tokenCount, why, none, misnamed,
  optimalBlock, sameBlock };
