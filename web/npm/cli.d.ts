// The types of bitstring-tools/cli, the console tools: the factory of an
// instance, and the runs, results and numbers of the instance it makes.

/** A tool of the module: the one the console program of that name is. */
export type ToolName = 'repacker' | 'unpacker';

/**
 * The regular files a run's working directory starts with, by plain file
 * name (no folder, no `..`).  The module copies them: the arrays given stay
 * as they were.
 */
export type ToolFiles = Readonly<Record<string, ArrayBufferView | ArrayBuffer>>;

export interface RunOptions {
  /**
   * The repacker also packs the data in the other mode (-optimal toggled), to
   * report that bitstring's length as `result.otherModeLength`.
   */
  readonly otherMode?: boolean;
}

/** What the repacker found, each field once the run has come to it. */
export interface RepackerResult {
  /** dest, as "Destination:" prints it. */
  dest?: number;
  /** The cache value, as "Best possible cache value:" prints it. */
  cacheValue?: number;
  /** The number of its entries, as "Best possible cache value:" prints it. */
  cacheCount?: number;
  /**
   * The bitstring's length in bytes, as "Repacked data size:" prints it;
   * there from the cache value on, also when the run then refuses it.
   */
  length?: number;
  /** With `{ otherMode: true }`: the length with -optimal toggled. */
  otherModeLength?: number;
  /** The bytes written into the image, start to end - 1; after status 0 only. */
  changed?: { start: number; end: number };
}

/** A cache token or a literal: one delta. */
export interface SingleDeltaToken {
  /** The number of deltas before it, as debug.txt's `$` column. */
  position: number;
  kind: 'cache' | 'literal';
  /** Always 1. */
  length: number;
  /** Its delta. */
  value: number;
}

/** A copy from the window. */
export interface CopyToken {
  /** The number of deltas before it, as debug.txt's `$` column. */
  position: number;
  kind: 'copy';
  /** The number of deltas it gives. */
  length: number;
  /** The window slot it copies from ("Source:" in debug.txt). */
  slot: number;
  /** The `length` deltas it gives. */
  deltas: number[];
}

export type Token = SingleDeltaToken | CopyToken;

/** What the unpacker found, each field once the run has come to it. */
export interface UnpackerResult {
  /** source, as "Source:" prints it. */
  source?: number;
  /** The length, as "Length:" prints it: after its cut to MAX_BITSTRING_LENGTH. */
  length?: number;
  /** Whether the length given was cut. */
  lengthCut?: boolean;
  /** With those: every token decoded, in order, as the lines of debug.txt. */
  tokens?: Token[];
}

/** What the repacker found in a run that packed and wrote (status 0): every field but otherModeLength is there. */
export interface RepackerDone extends RepackerResult {
  dest: number;
  cacheValue: number;
  cacheCount: number;
  length: number;
  changed: { start: number; end: number };
}

/** What the unpacker found in a run that unpacked (status 0): every field is there. */
export interface UnpackerDone extends UnpackerResult {
  source: number;
  length: number;
  lengthCut: boolean;
  tokens: Token[];
}

/** What every run gives. */
export interface RunOutput {
  /** The text the tool printed to stdout (lines end with LF). */
  stdout: string;
  /** The text it printed to stderr. */
  stderr: string;
  /** Every regular file in the working directory afterwards, by name. */
  files: Record<string, Uint8Array>;
}

/**
 * The check that refused a run, one name for each message the tools print
 * (a check both tools make, with the same words, has one name):
 * - `usage`: too few or too many arguments (the usage text)
 * - `memory`: "Unable to allocate memory"
 * - `inputUnreadable`: "Error loading input file"
 * - `inputIsStdout`: "Input file is the standard output"
 * - `inputTooLong`: "Input file is longer than 0x1000000 bytes"
 * - `outputUnreadable`: "Error loading output file"
 * - `outputIsStdout`: "Output file is the standard output"
 * - `outputIsInput`: "Output file is the input file"
 * - `imageSize`: "Output file size error" (repacker), "Input file size error" (unpacker)
 * - `dest`: "Destination address error"
 * - `room`: "Room size error"
 * - `source`: "Source address error"
 * - `debugClash`: "Debug file is the input or output file"
 * - `debugIsStdout`: "Debug file is the standard output"
 * - `debugUnreadable`: "Error loading debug file"
 * - `doesNotFit`: "Bitstring does not fit: ..."
 * - `dataLength`: "Data length error"
 * - `verification`: "Internal error: verification failed"
 * - `writeFailed`: the files could not be written (the messages that say which)
 * - `consoleLost`: standard output lost some of the console text (never in the module)
 */
export type Refusal =
  | 'usage' | 'memory' | 'inputUnreadable' | 'inputIsStdout' | 'inputTooLong' | 'outputUnreadable'
  | 'outputIsStdout' | 'outputIsInput' | 'imageSize' | 'dest' | 'room' | 'source' | 'debugClash'
  | 'debugIsStdout' | 'debugUnreadable' | 'doesNotFit' | 'dataLength' | 'verification' | 'writeFailed'
  | 'consoleLost';

/**
 * One run, as its console program makes it: its exit status, 0 on success
 * and 1 on any failure, tells which result it has.  `Done` is the result of
 * a run that did its work, `Result` that of one refused on the way.
 */
export type ToolRun<Result, Done extends Result = Result> =
  | (RunOutput & {
    status: 0;
    /** What the run found, as data from the tool itself. */
    result: Done;
    refusal: null;
  })
  | (RunOutput & {
    status: 1;
    /** What the run found before it refused. */
    result: Result;
    /** The check that refused it, as the tool itself tells it. */
    refusal: Refusal;
  });

/** A run of the repacker. */
export type RepackerRun = ToolRun<RepackerResult, RepackerDone>;
/** A run of the unpacker. */
export type UnpackerRun = ToolRun<UnpackerResult, UnpackerDone>;

/** The tools' scan of a hexadecimal argument. */
export interface HexScan {
  /** Whether a digit was found. */
  converted: boolean;
  /** The digits after leading zeros. */
  significantDigits: number;
  /** The value as a signed 32-bit number. */
  value: number;
  /** Whether the tools take it as an offset or a length. */
  validOffset: boolean;
}

/**
 * An instance of the console tools: any number of runs, each independent of
 * the others.  A plain object: the compiled module stays inside.
 */
export interface BitstringTools {
  /**
   * One run of a tool in a fresh, empty working directory.  `argv` is the
   * whole argument list, `argv[0]` the invocation name.  Throws a TypeError
   * for a wrong tool name, argument list, file name or content, or options.
   */
  runTool(tool: 'repacker', argv: readonly string[], files?: ToolFiles | null,
          options?: RunOptions): RepackerRun;
  runTool(tool: 'unpacker', argv: readonly string[], files?: ToolFiles | null,
          options?: RunOptions): UnpackerRun;
  runTool(tool: ToolName, argv: readonly string[], files?: ToolFiles | null,
          options?: RunOptions): RepackerRun | UnpackerRun;
  /** The tools' scan of a hexadecimal argument ("%x"). */
  parseHex(text: string): HexScan;
  /** The size of a ROM image: 262160. */
  readonly IMAGE_SIZE: number;
  /** The longest bitstring the unpacker reads: 0x2000. */
  readonly MAX_BITSTRING_LENGTH: number;
}

/**
 * Makes an instance of the console tools, a compiled module of its own (the
 * WebAssembly inside is compiled at once; nothing is fetched).
 */
export function createBitstringTools(): Promise<BitstringTools>;
export default createBitstringTools;
