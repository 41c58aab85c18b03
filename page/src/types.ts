// The values the page exchanges with the native commands.

export type Stage = "interviewing" | "review" | "complete";

export interface Summary {
  title: string;
  idea: string;
  audience: string;
  why: string;
  feel: string;
  platform: string;
  done: string;
}

export interface Turn {
  reply: string;
  summary: Summary;
  suggestions: string[];
  stage: Stage;
  asks?: string;
}

// The kinds of problem the native side sends, as their JSON strings.
export const PROBLEM_KINDS = ["unexpected", "toolSaid", "tooSlow", "full", "settings", "export"] as const;
export type ProblemKind = (typeof PROBLEM_KINDS)[number];

export const isProblemKind = (value: unknown): value is ProblemKind =>
  (PROBLEM_KINDS as readonly unknown[]).includes(value);

export interface Problem {
  kind: ProblemKind;
  message: string;
  details: string;
}

export interface WrittenPlan {
  approach: string;
  nextSteps: string[];
}

// The interview as the native side holds it, for a page started again.
export interface InterviewNow {
  started: boolean;
  name: string | null;
  transcript: { from: "orrin" | "you"; text: string }[];
  turn: Turn | null;
  stage: Stage;
  plan: WrittenPlan | null;
  saved: boolean;
}

// The closed lists the commands take, as their JSON strings, in the native side's order.
export const KEEPS = ["plan", "conversation"] as const;
export type Keep = (typeof KEEPS)[number];

export const SETTINGS = ["ask", "always", "off"] as const;
export type Setting = (typeof SETTINGS)[number];

export const isSetting = (value: unknown): value is Setting =>
  (SETTINGS as readonly unknown[]).includes(value);

export const FEEDBACK_KINDS = ["looks", "confused", "broke"] as const;
export type FeedbackKind = (typeof FEEDBACK_KINDS)[number];

export const EVENT_TYPES = [
  "crash",
  "interview-http",
  "plan-http",
  "ui-exception",
  "save-failed",
  "feedback-failed",
] as const;
export type EventType = (typeof EVENT_TYPES)[number];

export interface PendingCrash {
  timestamp: string;
}

// Something to offer as an error report.
export interface Trouble {
  event: EventType;
  code?: string | null;
  crashTime?: string | null;
}

export type Report = (trouble: Trouble) => void;

export const emptySummary = (): Summary => ({
  title: "",
  idea: "",
  audience: "",
  why: "",
  feel: "",
  platform: "",
  done: "",
});
