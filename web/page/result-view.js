// The result part of a tool's panel: the summary, the command line and what
// the tool printed, the advice after a refusal, a warning, and the mark of
// a result out of date.  Success is said in the panel's polite live region,
// failure in its alert.
import { commandLine } from './names.js';
import { byId, showText } from './dom.js';

export class ResultView {
  // The elements "PANEL-result", "PANEL-summary" and so on of the panel.
  constructor(panel) {
    const part = (name) => byId(panel + '-' + name);
    this.result = part('result');
    this.summary = part('summary');
    this.stale = part('stale');
    this.status = part('status');
    this.command = part('command');
    this.output = part('output');
    this.advice = part('advice');
    this.warning = part('warning');
    this.warningText = part('warning-text');
  }

  // A result, once shown, is out of date when any of its inputs changes: it
  // is marked and announced so, and its downloads are disabled until the
  // next run.
  markStale() {
    if (this.result.hidden || this.result.classList.contains('stale')) return;
    this.result.classList.add('stale');
    this.stale.hidden = false;
    // Said as well as shown: a screen reader hears it the moment it happens.
    this.announce(this.stale.textContent);
    for (const button of this.result.querySelectorAll('.downloads button')) button.disabled = true;
  }

  // A new result: shown, not out of date.
  showFresh() {
    this.result.hidden = false;
    this.result.classList.remove('stale');
    this.stale.hidden = true;
  }

  announce(text) {
    this.status.textContent = text;
  }

  showAdvice(sentence) {
    showText(this.advice, sentence);
  }

  showWarning(sentence) {
    this.warningText.textContent = sentence || '';
    this.warning.hidden = !sentence;
  }

  // The command line of a run and what the tool printed; none before a run.
  showRun(argv, stdout) {
    this.command.textContent = argv ? commandLine(argv) : '';
    this.command.parentElement.hidden = !argv;
    this.output.textContent = stdout;
    this.output.hidden = !argv;
  }

  // The result of a run that did not happen: why, and the field to fix.
  refuseBeforeRun(summary, sentence, field) {
    this.showFresh();
    this.summary.textContent = summary;
    this.showRun(null, '');
    this.announce('');
    this.showAdvice(sentence);
    field.focus();
  }

  // The result of a run the tool refused: what to do about it.
  showRefused(summary, advice) {
    this.showAdvice(advice);
    this.summary.textContent = summary;
    this.announce('');
    this.summary.focus();
  }

  // The result of a run that did its work, said and focused.
  showDone(summary) {
    this.summary.textContent = summary;
    this.announce(summary);
    this.summary.focus();
  }
}
