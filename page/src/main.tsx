import { render } from "preact";
import { App } from "./app";
import { bridge } from "./bridge";
import { DialogLayer } from "./dialogs/layer";
import { ReportLayer } from "./report";
import { wrapTab } from "./tab-wrap";
import "./styles/index.css";

const NO_ROOT = "preview.html has no element with the id root";

const root = document.getElementById("root");
if (!root) throw new Error(NO_ROOT);
render(
  <DialogLayer>
    <ReportLayer bridge={bridge}>
      <App bridge={bridge} />
    </ReportLayer>
  </DialogLayer>,
  root,
);
wrapTab(document);
