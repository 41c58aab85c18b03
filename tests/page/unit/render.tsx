// Renders the whole app against a fake bridge, with a report function that records.
import { render } from "@testing-library/preact";
import { App } from "../../../page/src/app";
import { ReportContext } from "../../../page/src/report";
import type { Trouble } from "../../../page/src/types";
import { fakeBridge } from "./fake-bridge";

export function renderApp() {
  const fake = fakeBridge();
  const reports: Trouble[] = [];
  const view = render(
    <ReportContext.Provider value={(t) => reports.push(t)}>
      <App bridge={fake.bridge} />
    </ReportContext.Provider>,
  );
  return { fake, reports, ...view };
}
