// A string value shown as the image it holds, at its own size or scaled down to fit, or the
// reason it is not shown.
import { X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { whenLive } from "../../controls/whenLive.ts";
import { loadImage } from "./imageLoad.ts";
import { inertBidi } from "../../controls/bidi.ts";

type Shown = { src: string } | { error: string } | null;

export function ImagePreview({
  docId,
  nodeId,
  label,
  onClose,
}: {
  docId: number;
  nodeId: number;
  label: string;
  onClose: () => void;
}) {
  const [shown, setShown] = useState<Shown>(null);
  const imgRef = useRef<HTMLImageElement>(null);

  useEffect(
    () =>
      whenLive(loadImage(docId, nodeId), setShown, (err: unknown) =>
        setShown({ error: String(err) }),
      ),
    [docId, nodeId],
  );

  // The decoded image goes with the preview: the address it was drawn from is dropped at once.
  useEffect(() => {
    const img = imgRef.current;
    return () => img?.removeAttribute("src");
  }, [shown]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  return (
    <div className="image-modal" onClick={onClose}>
      <div className="image-stage" onClick={(event) => event.stopPropagation()}>
        <div className="image-head">
          <span className="image-label" title={inertBidi(label)}>
            {inertBidi(label)}
          </span>
          <button type="button" className="btn icon" aria-label="Close" onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        {shown === null ? (
          <div className="image-error">Loading…</div>
        ) : "src" in shown ? (
          <img ref={imgRef} className="image-img" src={shown.src} alt={inertBidi(label)} />
        ) : (
          <div className="image-error">{shown.error}</div>
        )}
      </div>
    </div>
  );
}
