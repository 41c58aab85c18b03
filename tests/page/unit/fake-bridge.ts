// A bridge whose every call waits until the test settles it.
import type { Bridge } from "@page/bridge";
import type { Problem, ProblemKind, Stage, Summary, Turn } from "@page/types";
import { emptySummary } from "@page/types";

export type Member = keyof Bridge;

const MEMBERS: Member[] = [
  "setName",
  "startInterview",
  "startNewInterview",
  "sendAnswer",
  "writePlan",
  "saveFile",
  "openWaitlist",
  "takePicture",
  "dropPicture",
  "sendFeedback",
  "reportSetting",
  "setReportSetting",
  "pendingCrash",
  "sendReport",
  "currentInterview",
  "copyDocument",
];

interface Pending {
  member: Member;
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

export function fakeBridge() {
  const calls: Array<{ member: Member; args: unknown[] }> = [];
  const pending: Pending[] = [];
  const make =
    (member: Member) =>
    (...args: unknown[]) => {
      calls.push({ member, args });
      return new Promise((resolve, reject) => pending.push({ member, resolve, reject }));
    };
  const bridge = Object.fromEntries(MEMBERS.map((m) => [m, make(m)])) as unknown as Bridge;

  const take = (member: Member): Pending => {
    const at = pending.findIndex((p) => p.member === member);
    if (at < 0) throw new Error(`no ${member} call is waiting`);
    return pending.splice(at, 1)[0];
  };

  return {
    bridge,
    calls,
    called: (member: Member) => calls.filter((c) => c.member === member).map((c) => c.args),
    members: () => calls.map((c) => c.member),
    waiting: (member: Member) => pending.filter((p) => p.member === member).length,
    resolve: (member: Member, value: unknown) => take(member).resolve(value),
    reject: (member: Member, reason: unknown) => take(member).reject(reason),
  };
}

export type FakeBridge = ReturnType<typeof fakeBridge>;

export const settle = () => new Promise<void>((done) => setTimeout(done, 0));

export function turn(
  reply: string,
  stage: Stage = "interviewing",
  summary: Partial<Summary> = {},
  suggestions: string[] = [],
): Turn {
  return { reply, summary: { ...emptySummary(), ...summary }, suggestions, stage, asks: "" };
}

export const problem = (kind: ProblemKind, message = `${kind} message`, details = ""): Problem => ({
  kind,
  message,
  details,
});
