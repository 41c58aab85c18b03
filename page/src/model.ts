// The page's state of the interview and the actions on it.
import { toProblem } from "./problem";
import type { Bridge } from "./bridge";
import type { InterviewNow, Problem, ProblemKind, Report, Stage, Summary, Turn } from "./types";
import { emptySummary } from "./types";

export const GREETING = "Hello! Before we start, what should I call you?";

export type From = "orrin" | "you";

export interface Message {
  id: number;
  from: From;
  text: string;
}

export interface InterviewState {
  messages: Message[];
  summary: Summary;
  suggestions: string[];
  stage: Stage;
  waiting: boolean;
  problem: Problem | null;
  naming: boolean;
  name: string | null;
  // Whether a document of this interview's plan was saved, as far as the page knows.
  saved: boolean;
}

export type Request = { action: "start"; fresh?: true } | { action: "answer"; text: string };

export type InterviewBridge = Pick<
  Bridge,
  "setName" | "startInterview" | "startNewInterview" | "sendAnswer" | "currentInterview"
>;

// Kinds the person can act on themselves; they are not offered as error reports.
const UNREPORTED_KINDS = new Set<ProblemKind>(["full", "toolSaid"]);

export class InterviewModel {
  private current: InterviewState = {
    messages: [{ id: 0, from: "orrin", text: GREETING }],
    summary: emptySummary(),
    suggestions: [],
    stage: "interviewing",
    waiting: false,
    problem: null,
    naming: true,
    name: null,
    saved: false,
  };
  private busy = false;
  private failed: Request | null = null;
  private nextId = 1;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly bridge: InterviewBridge,
    private readonly report: Report,
  ) {}

  get state(): InterviewState {
    return this.current;
  }

  get isBusy(): boolean {
    return this.busy;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // Whether the text was taken: while another call is in flight it is not, and the composer
  // keeps it.
  answer = (text: string): boolean => {
    if (this.busy) return false;
    if (this.current.naming) {
      void this.giveName(text);
      return true;
    }
    this.update({ messages: [...this.current.messages, this.message("you", text)] });
    void this.run({ action: "answer", text });
    return true;
  };

  skipName = (): void => {
    void this.giveName(null);
  };

  startOver = (): void => {
    if (this.busy) return;
    this.update({
      messages: [],
      summary: emptySummary(),
      suggestions: [],
      stage: "interviewing",
      saved: false,
    });
    void this.run({ action: "start", fresh: true });
  };

  // The page was started again after its web process ended: the conversation comes back as
  // the native side holds it, once a turn under way there has ended. Before a start it stays
  // at the greeting; a start whose opening turn never came is made again.
  restore = async (): Promise<void> => {
    if (this.busy) return;
    this.busy = true;
    this.update({ waiting: true });
    let now: InterviewNow | null = null;
    try {
      now = await this.bridge.currentInterview();
    } catch {
      // The greeting stays: the person starts again from their name.
    }
    this.busy = false;
    this.update({ waiting: false });
    if (!now?.started) return;
    const messages = [this.current.messages[0]];
    if (now.name !== null) messages.push(this.message("you", now.name));
    for (const line of now.transcript) messages.push(this.message(line.from, line.text));
    const turn = now.turn;
    this.update({
      messages,
      name: now.name,
      naming: false,
      saved: now.saved,
      ...(turn && { summary: turn.summary, suggestions: turn.suggestions, stage: turn.stage }),
    });
    if (turn === null) await this.run({ action: "start" });
  };

  // A document of the plan was saved.
  markSaved = (): void => {
    this.update({ saved: true });
  };

  retry = (): void => {
    if (this.failed) void this.run(this.failed);
  };

  // Whether rephrase can act: the request that failed last was an answer.
  get canRephrase(): boolean {
    return this.failed?.action === "answer";
  }

  rephrase = (): void => {
    if (this.failed?.action !== "answer") return;
    this.failed = null;
    this.update({ problem: null, messages: this.withoutLastFromYou() });
  };

  private async giveName(text: string | null): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    if (text !== null) {
      this.update({ messages: [...this.current.messages, this.message("you", text)] });
    }
    let name: string | null;
    try {
      name = await this.bridge.setName(text ?? "");
    } catch (reason) {
      this.busy = false;
      const problem = toProblem(reason);
      this.update({
        messages: [...this.withoutLastFromYou(), this.message("orrin", problem.message)],
      });
      return;
    }
    this.busy = false;
    this.update({ name, naming: false });
    await this.run({ action: "start" });
  }

  private async run(request: Request): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    this.update({ waiting: true, problem: null });
    try {
      const turn = await this.call(request);
      this.failed = null;
      this.update({
        messages: [...this.current.messages, this.message("orrin", turn.reply)],
        summary: turn.summary,
        suggestions: turn.suggestions,
        stage: turn.stage,
      });
    } catch (reason) {
      // A failed new interview is tried again as a plain start: the native side has
      // already dropped the old session by then.
      this.failed = request.action === "start" ? { action: "start" } : request;
      const problem = toProblem(reason);
      this.update({ problem });
      if (!UNREPORTED_KINDS.has(problem.kind)) {
        this.report({ event: "interview-http", code: problem.kind });
      }
    } finally {
      this.busy = false;
      this.update({ waiting: false });
    }
  }

  private call(request: Request): Promise<Turn> {
    if (request.action === "answer") return this.bridge.sendAnswer(request.text);
    return request.fresh ? this.bridge.startNewInterview() : this.bridge.startInterview();
  }

  private message(from: From, text: string): Message {
    return { id: this.nextId++, from, text };
  }

  private withoutLastFromYou(): Message[] {
    const messages = this.current.messages;
    const last = messages[messages.length - 1];
    return last?.from === "you" ? messages.slice(0, -1) : messages;
  }

  private update(change: Partial<InterviewState>): void {
    this.current = { ...this.current, ...change };
    for (const listener of this.listeners) listener();
  }
}
