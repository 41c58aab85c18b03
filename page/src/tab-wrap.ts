// Tab past the page's last control comes round to its first, and Shift+Tab the other way round.
// The page fills the whole window: past its ends the shell has only an invisible stop, where
// typed keys would go nowhere.
import { tabStops } from "./focus";

// WebKitGTK can hand Shift+Tab over with the key "Unidentified"; the key's code still says Tab.
export const isTab = (event: KeyboardEvent): boolean => event.key === "Tab" || event.code === "Tab";

export function wrapTab(doc: Document): () => void {
  const onKey = (event: KeyboardEvent) => {
    // An open dialog keeps its own round and has dealt with the key already.
    if (!isTab(event) || event.defaultPrevented) return;
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    const stops = tabStops(doc.body);
    if (stops.length === 0) return;
    const first = stops[0];
    const last = stops[stops.length - 1];
    if (doc.activeElement !== (event.shiftKey ? first : last)) return;
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  };
  doc.addEventListener("keydown", onKey);
  return () => doc.removeEventListener("keydown", onKey);
}
