// The page's only way to the native side: named commands over WebKit's script-message bridge.
import type {
  EventType,
  FeedbackKind,
  InterviewNow,
  Keep,
  PendingCrash,
  Setting,
  Turn,
  WrittenPlan,
} from "./types";

type Args = Record<string, unknown>;

// The native side's commands, the only names the page calls.
export const COMMANDS = [
  "set_name",
  "start_interview",
  "start_new_interview",
  "send_answer",
  "write_plan",
  "save_file",
  "open_waitlist",
  "take_picture",
  "drop_picture",
  "send_feedback",
  "report_setting",
  "set_report_setting",
  "pending_crash",
  "send_report",
  "current_interview",
  "copy_document",
] as const;
export type Command = (typeof COMMANDS)[number];

// What the native handler answers with, once the command has settled.
type Envelope = { ok: unknown } | { problem: unknown } | { rejected: string };

interface MessageHandler {
  postMessage(message: { cmd: string; args: Args }): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { orrin?: MessageHandler } };
  }
}

const NO_BRIDGE = "the native bridge is not available";
const BAD_REPLY = "the native bridge gave an answer of the wrong shape";

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function unwrap(reply: unknown): unknown {
  if (!isObject(reply)) throw BAD_REPLY;
  const envelope = reply as Envelope;
  if ("ok" in envelope) return envelope.ok ?? null;
  if ("problem" in envelope && isObject(envelope.problem)) throw envelope.problem;
  if ("rejected" in envelope && typeof envelope.rejected === "string") throw envelope.rejected;
  throw BAD_REPLY;
}

// Resolves with the command's result; rejects with its problem object, or with the
// bridge's own plain text when the call could not be made.
export async function invoke<T>(command: Command, args: Args = {}): Promise<T> {
  const handler = window.webkit?.messageHandlers?.orrin;
  if (!handler) throw NO_BRIDGE;
  let reply: unknown;
  try {
    reply = await handler.postMessage({ cmd: command, args });
  } catch (error) {
    throw error instanceof Error ? error.message : String(error);
  }
  return unwrap(reply) as T;
}

export const bridge = {
  setName: (name: string) => invoke<string | null>("set_name", { name }),
  startInterview: () => invoke<Turn>("start_interview"),
  startNewInterview: () => invoke<Turn>("start_new_interview"),
  sendAnswer: (text: string) => invoke<Turn>("send_answer", { text }),
  writePlan: () => invoke<WrittenPlan>("write_plan"),
  saveFile: (keep: Keep) => invoke<string | null>("save_file", { keep }),
  openWaitlist: () => invoke<null>("open_waitlist"),
  takePicture: () => invoke<string>("take_picture"),
  dropPicture: () => invoke<null>("drop_picture"),
  sendFeedback: (kind: FeedbackKind, text: string, picture: boolean) =>
    invoke<null>("send_feedback", { kind, text, picture }),
  reportSetting: () => invoke<Setting>("report_setting"),
  setReportSetting: (setting: Setting) => invoke<null>("set_report_setting", { setting }),
  pendingCrash: () => invoke<PendingCrash | null>("pending_crash"),
  sendReport: (event: EventType, code: string | null, picture: boolean, crashTime: string | null) =>
    invoke<null>("send_report", { event, code, picture, crashTime }),
  currentInterview: () => invoke<InterviewNow>("current_interview"),
  copyDocument: (keep: Keep) => invoke<null>("copy_document", { keep }),
};

export type Bridge = typeof bridge;
