// What both tools' panels share: a run from the panel's form, on the way the
// same for either tool (read the form, refuse before running, or run and
// show the refusal or the result), and the panel's result marked out of
// date when its form changes.
import { adviceFor } from './advice.js';
import { ResultView } from './result-view.js';
import { busy, byId } from './dom.js';

// How long a run goes before Cancel shows, and how often its time is said.
const CANCEL_AFTER_MS = 250;

export class ToolPanel {
  // `panel` is the prefix of the panel's ids ("pack"), `tool` the tool it
  // runs, `words` what its texts say: { busy: "Packing…", notRun: "not
  // packed.", refused: "Not packed: ..." }; `tools` is the tools client,
  // `remember` keeps the settings.
  constructor({ panel, tool, words, tools, remember }) {
    this.tool = tool;
    this.words = words;
    this.tools = tools;
    this.remember = remember;
    this.view = new ResultView(panel);
    const form = byId(panel + '-form');
    const button = byId(panel + '-run');
    this.button = button;
    this.cancel = byId(panel + '-cancel');
    this.cancel.addEventListener('click', () => {
      this.cancel.disabled = true;
      tools.cancel();
    });
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      busy(button, words.busy, () => this.run());
    });
    for (const kind of ['input', 'change']) {
      form.addEventListener(kind, () => {
        this.view.markStale();
        remember();
      });
    }
  }

  async run() {
    const request = await this.request();
    this.clearResult();
    if (request.refusal) {
      const [sentence, field] = request.refusal;
      this.view.refuseBeforeRun('Nothing was run: ' + this.words.notRun, sentence, field);
      return;
    }
    const run = await this.whileRunning(this.tools.run(this.tool, request.argv, request.files, request.options));
    this.view.showFresh();
    this.view.showRun(request.argv, run.stdout);
    if (run.stopped === 'cancelled') {
      this.view.showRefused('Stopped: the run was cancelled, and nothing changed.', '');
      return;
    }
    if (run.stopped) {
      // The tools themselves failed (no memory left in the module, say): no refusal of theirs.
      this.view.showRefused('Stopped: the tools failed (' + run.stopped + '), and nothing changed.',
        'The page has started its tools again: run it once more.');
      return;
    }
    if (run.status !== 0) {
      this.view.showRefused(this.words.refused, adviceFor(this.tool, run, request.numbers, this.tools));
      return;
    }
    this.view.showAdvice('');
    await this.showDone(request, run);
  }

  // A run under way: after a moment its button counts the seconds and
  // Cancel is offered, until it answers.
  async whileRunning(running) {
    const started = performance.now();
    const label = this.button.textContent;
    const ticking = setInterval(() => {
      this.cancel.hidden = false;
      this.button.textContent = label + ' ' + ((performance.now() - started) / 1000).toFixed(1) + ' s';
    }, CANCEL_AFTER_MS);
    try {
      return await running;
    } finally {
      clearInterval(ticking);
      this.cancel.hidden = true;
      this.cancel.disabled = false;
      this.button.textContent = label;
    }
  }

  // To be given by each panel:
  //   request()          the form read: { refusal: [sentence, field] } for a
  //                      run it refuses, else { argv, files, options,
  //                      numbers } (numbers: those the advice may name)
  //   clearResult()      hides what the last result offered
  //   showDone(request, run)   shows a run that did its work (may be async)
}
