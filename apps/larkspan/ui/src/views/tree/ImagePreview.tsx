// A string value shown as the image it holds.
import { X } from "lucide-react";
import { useEffect, useState } from "react";
import { getNodeValue } from "../../native/commands.ts";
import { imageSource } from "./imageTest.ts";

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

  useEffect(() => {
    let live = true;
    getNodeValue(docId, nodeId)
      .then((text) => imageSource(JSON.parse(text)))
      .then(
        (result) => live && setShown(result),
        (err: unknown) => live && setShown({ error: String(err) }),
      );
    return () => {
      live = false;
    };
  }, [docId, nodeId]);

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
          <span className="image-label" title={label}>
            {label}
          </span>
          <button type="button" className="btn icon" aria-label="Close" onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        {shown === null ? (
          <div className="image-error">Loading…</div>
        ) : "src" in shown ? (
          <img className="image-img" src={shown.src} alt={label} />
        ) : (
          <div className="image-error">{shown.error}</div>
        )}
      </div>
    </div>
  );
}
