// Binds one interview model to a component for the life of the page.
import { useEffect, useRef, useState } from "preact/hooks";
import { InterviewModel } from "./model";
import type { InterviewBridge } from "./model";
import type { Report } from "./types";

export function useInterview(bridge: InterviewBridge, report: Report): InterviewModel {
  const latestReport = useRef(report);
  latestReport.current = report;
  const [model] = useState(() => new InterviewModel(bridge, (t) => latestReport.current(t)));
  const [, setState] = useState(model.state);
  useEffect(() => model.subscribe(() => setState(model.state)), [model]);
  return model;
}
