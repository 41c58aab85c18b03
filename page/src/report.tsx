// The report layer around the app: the report setting, the report function every screen reaches,
// the report prompt and the toast.
import { createContext } from "preact";
import type { ComponentChildren } from "preact";
import { useContext, useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { Bridge } from "./bridge";
import { ReportPrompt } from "./dialogs/prompt";
import { isSetting, type Report, type Setting, type Trouble } from "./types";

export const REPORT_SENT = "Report sent";
export const REPORT_NOT_SENT = "The report couldn't be sent";
export const TOAST_MS = 4000;
const CRASH_CODE = "panic";
const NO_ERROR_NAME = "Error";
const NOT_AN_ERROR = "UnhandledRejection";

const ignore = () => {};

// Where no report layer is present, a trouble goes nowhere.
export const ReportContext = createContext<Report>(ignore);
export const useReport = (): Report => useContext(ReportContext);

export interface SettingsPair {
  shown: Setting;
  choose: (setting: Setting) => Promise<void>;
}

const SettingsContext = createContext<SettingsPair>({
  shown: "ask",
  choose: () => Promise.reject(new Error("no report layer holds the setting")),
});
export const useSettings = (): SettingsPair => useContext(SettingsContext);

export type ReportBridge = Pick<
  Bridge,
  "reportSetting" | "setReportSetting" | "pendingCrash" | "sendReport" | "takePicture" | "dropPicture"
>;

const errorName = (value: unknown): string | null =>
  value instanceof Error && value.name !== "" ? value.name : null;

// The engine tells through an error event, without an error object, that it left resize
// observations for the next frame; nothing on the page failed.
const RESIZE_LOOP = "ResizeObserver loop";
const isEngineNotice = (event: ErrorEvent): boolean =>
  event.error == null && typeof event.message === "string" && event.message.startsWith(RESIZE_LOOP);

export function ReportLayer({ bridge, children }: { bridge: ReportBridge; children: ComponentChildren }) {
  const [shown, setShown] = useState<Setting>("ask");
  // What a new trouble is judged by: read synchronously, so a trouble that comes while a new
  // choice is being stored already follows it.
  const remembered = useRef<Setting>("ask");
  const [prompt, setPrompt] = useState<{ trouble: Trouble; key: number } | null>(null);
  const promptOpen = useRef(false);
  const [toast, setToast] = useState<string | null>(null);
  const toastTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const [layer] = useState(() => {
    let prompts = 0;
    const showToast = (text: string) => {
      clearTimeout(toastTimer.current);
      setToast(text);
      toastTimer.current = setTimeout(() => setToast(null), TOAST_MS);
    };
    const send = (trouble: Trouble, picture: boolean) =>
      bridge
        .sendReport(trouble.event, trouble.code ?? null, picture, trouble.crashTime ?? null)
        .then(() => showToast(REPORT_SENT));
    const choose = (setting: Setting) => {
      setShown(setting);
      remembered.current = setting;
      return bridge.setReportSetting(setting).then(ignore);
    };
    const report: Report = (trouble) => {
      switch (remembered.current) {
        case "off":
          return;
        case "always":
          send(trouble, false).catch(() => showToast(REPORT_NOT_SENT));
          return;
        case "ask":
          // A trouble that comes while the prompt is open is dropped.
          if (promptOpen.current) return;
          promptOpen.current = true;
          setPrompt({ trouble, key: ++prompts });
      }
    };
    const close = () => {
      promptOpen.current = false;
      setPrompt(null);
    };
    return { send, choose, report, close };
  });

  useEffect(() => {
    bridge.reportSetting().then((setting) => {
      if (!isSetting(setting)) return;
      setShown(setting);
      remembered.current = setting;
    }, ignore);
    // The startup check, once per page load: the setting again, then a crash kept from the
    // last run.
    bridge
      .reportSetting()
      .then((setting) => {
        if (isSetting(setting)) remembered.current = setting;
        return bridge.pendingCrash();
      })
      .then((crash) => {
        if (typeof crash !== "object" || crash === null) return;
        const time = (crash as { timestamp?: unknown }).timestamp;
        layer.report({
          event: "crash",
          code: CRASH_CODE,
          crashTime: typeof time === "string" ? time : null,
        });
      })
      .catch(ignore);

    const onError = (event: ErrorEvent) => {
      if (isEngineNotice(event)) return;
      layer.report({ event: "ui-exception", code: errorName(event.error) ?? NO_ERROR_NAME });
    };
    const onRejection = (event: PromiseRejectionEvent) =>
      layer.report({ event: "ui-exception", code: errorName(event.reason) ?? NOT_AN_ERROR });
    window.addEventListener("error", onError);
    window.addEventListener("unhandledrejection", onRejection);
    return () => {
      window.removeEventListener("error", onError);
      window.removeEventListener("unhandledrejection", onRejection);
      clearTimeout(toastTimer.current);
    };
  }, []);

  const settings = useMemo(() => ({ shown, choose: layer.choose }), [shown]);

  return (
    <SettingsContext.Provider value={settings}>
      <ReportContext.Provider value={layer.report}>
        {children}
        {prompt && (
          <ReportPrompt
            key={prompt.key}
            trouble={prompt.trouble}
            pictures={bridge}
            onSend={(picture) => layer.send(prompt.trouble, picture).then(layer.close)}
            onAlways={(picture) =>
              layer
                .choose("always")
                .then(() => layer.send(prompt.trouble, picture))
                .then(layer.close)
            }
            onDont={(picture) => {
              // A picture the feedback dialog below holds is not this prompt's to drop.
              if (picture) bridge.dropPicture().catch(ignore);
              layer.close();
            }}
          />
        )}
        <p class="toast" role="status">
          {toast}
        </p>
      </ReportContext.Provider>
    </SettingsContext.Provider>
  );
}
