// Renders the app against a fake bridge: with a report function that records, or inside the
// real report layer.
import { act, render } from "@testing-library/preact";
import { App } from "@page/app";
import { ReportContext, ReportLayer } from "@page/report";
import type { Trouble } from "@page/types";
import { fakeBridge, settle } from "./fake-bridge";
import type { FakeBridge } from "./fake-bridge";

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

// The whole page as the script renders it: the report layer with the app inside, one fake bridge
// behind both.
export function renderPage() {
  const fake = fakeBridge();
  const view = render(
    <ReportLayer bridge={fake.bridge}>
      <App bridge={fake.bridge} />
    </ReportLayer>,
  );
  return { fake, ...view };
}

// Answers the report layer's startup reads: the setting (twice) and the pending crash.
export async function startUp(fake: FakeBridge, setting: unknown = "ask", crash: unknown = null) {
  await act(async () => {
    fake.resolve("reportSetting", setting);
    fake.resolve("reportSetting", setting);
    await settle();
    fake.resolve("pendingCrash", crash);
    await settle();
  });
}

// Two animation frames, asked for after the picture flow asked for its own, so they come after.
export const frames = () =>
  act(
    () => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))),
  );
