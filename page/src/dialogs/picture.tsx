// Taking the window's picture from a dialog: the dialog steps aside while the window is drawn
// without it, then comes back with the picture.
import { useEffect, useRef, useState } from "preact/hooks";
import type { Bridge } from "../bridge";
import { toProblem } from "../problem";
import type { Problem } from "../types";

export type PictureBridge = Pick<Bridge, "takePicture" | "dropPicture">;

export interface PictureFlow {
  // The picture held, as a PNG data URL.
  picture: string | null;
  // Set while the picture is being taken; the dialog draws nothing then.
  taking: boolean;
  take: () => void;
  // Forgets the held picture and drops it on the native side.
  forget: () => Promise<unknown>;
  // The checkbox, which has the focus back once the dialog shows again.
  box: { current: HTMLInputElement | null };
}

export function usePicture(bridge: PictureBridge, onFailed: (problem: Problem) => void): PictureFlow {
  const [picture, setPicture] = useState<string | null>(null);
  const [taking, setTaking] = useState(false);
  const box = useRef<HTMLInputElement | null>(null);
  const alive = useRef(true);
  const frame = useRef(0);
  const failed = useRef(onFailed);
  failed.current = onFailed;

  useEffect(
    () => () => {
      alive.current = false;
      cancelAnimationFrame(frame.current);
    },
    [],
  );

  const wasTaking = useRef(false);
  useEffect(() => {
    if (wasTaking.current && !taking) box.current?.focus();
    wasTaking.current = taking;
  }, [taking]);

  const take = () => {
    setTaking(true);
    // Two frames: the window has been painted without the dialog by then.
    frame.current = requestAnimationFrame(() => {
      frame.current = requestAnimationFrame(() => {
        bridge.takePicture().then(
          (url) => {
            if (!alive.current) return;
            setPicture(url);
            setTaking(false);
          },
          (reason: unknown) => {
            if (!alive.current) return;
            failed.current(toProblem(reason));
            setTaking(false);
          },
        );
      });
    });
  };

  const forget = () => {
    setPicture(null);
    return bridge.dropPicture();
  };

  return { picture, taking, take, forget, box };
}

export const INCLUDE_PICTURE = "Include a picture of this window";
const PICTURE_ALT = "The picture of this window that will be sent";

interface ChoiceProps {
  flow: PictureFlow;
  checked: boolean;
  caption: string;
  onToggle: (on: boolean) => void;
}

// The checkbox that asks for the picture, and the picture itself once held.
export function PictureChoice({ flow, checked, caption, onToggle }: ChoiceProps) {
  return (
    <>
      <label class="feedback-choice feedback-picture-box">
        <input
          type="checkbox"
          ref={flow.box}
          checked={checked}
          onChange={(event) => onToggle(event.currentTarget.checked)}
        />
        {INCLUDE_PICTURE}
      </label>
      {flow.picture !== null && (
        <figure class="feedback-picture">
          <img src={flow.picture} alt={PICTURE_ALT} />
          <figcaption class="fine-print">{caption}</figcaption>
        </figure>
      )}
    </>
  );
}
