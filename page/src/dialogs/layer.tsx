// The page's one record of its open dialogs, owned by the root and handed down.
import type { ComponentChildren } from "preact";
import { createContext } from "preact";
import { useContext, useState } from "preact/hooks";
import { Dialogs } from "../focus";

const DialogsContext = createContext<Dialogs | null>(null);
const NO_LAYER = "a screen or dialog was drawn outside a DialogLayer";

// Everything inside shares one record: a screen knows when a dialog is open over it, and a
// dialog that closes knows what lies below.
export function DialogLayer({ children }: { children?: ComponentChildren }) {
  const [dialogs] = useState(() => new Dialogs());
  return <DialogsContext.Provider value={dialogs}>{children}</DialogsContext.Provider>;
}

export function useDialogs(): Dialogs {
  const dialogs = useContext(DialogsContext);
  if (!dialogs) throw new Error(NO_LAYER);
  return dialogs;
}
