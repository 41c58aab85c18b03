// The report function every screen reaches. The report layer that offers and sends
// reports wraps the app here; until it exists a trouble goes nowhere.
import { createContext } from "preact";
import type { ComponentChildren } from "preact";
import { useContext } from "preact/hooks";
import type { Report } from "./types";

const ignore: Report = () => {};

export const ReportContext = createContext<Report>(ignore);

export const useReport = (): Report => useContext(ReportContext);

export function ReportLayer({ children }: { children: ComponentChildren }) {
  return <ReportContext.Provider value={ignore}>{children}</ReportContext.Provider>;
}
