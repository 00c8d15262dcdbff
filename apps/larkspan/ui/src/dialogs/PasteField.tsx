// The paste dialog's text field. A text area lays out every line of its text, long or not, on
// every change: megabytes of one-line JSON hold the window for seconds per keystroke. This field
// is an editor that draws only the lines in view, and only the part of a long line in view, and
// keeps the text out of React's state: the dialog learns its length and whether it is blank.
import { history, historyKeymap, insertNewline, standardKeymap } from "@codemirror/commands";
import {
  Annotation,
  EditorSelection,
  EditorState,
  Prec,
  Transaction,
  type Text,
} from "@codemirror/state";
import { EditorView, keymap, placeholder as placeholderText } from "@codemirror/view";
import { useEffect, useImperativeHandle, useRef, type Ref } from "react";

/** What the dialog draws from the text: its length in the page's string units, and blankness. */
export interface FieldShape {
  length: number;
  blank: boolean;
}

export interface PasteFieldHandle {
  /** The whole text. */
  text(): string;
  /**
   * Puts `text` in the field, selected, so that typing or pasting replaces it; refused (false)
   * once the user has changed the text, so that a late prefill never lands on typed text.
   */
  prefill(text: string): boolean;
}

interface PasteFieldProps {
  initial: string;
  placeholder: string;
  /** Called when the text's shape changes (not on every keystroke). */
  onShape: (shape: FieldShape) => void;
  /** Command or Control with Enter. */
  onSubmit: () => void;
  handle: Ref<PasteFieldHandle>;
}

/** Whether `doc` holds only white space (what String.prototype.trim removes); stops at the first
 * other character. */
function isBlank(doc: Text): boolean {
  for (const iter = doc.iter(); !iter.next().done;) {
    if (!iter.lineBreak && /\S/.test(iter.value)) return false;
  }
  return true;
}

const shapeOf = (doc: Text): FieldShape => ({ length: doc.length, blank: isBlank(doc) });

const byPrefill = Annotation.define<boolean>();

const edited = (tr: Transaction) => tr.docChanged && !tr.annotation(byPrefill);

export function PasteField({ initial, placeholder, onShape, onSubmit, handle }: PasteFieldProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const touched = useRef(false);
  // The latest callbacks, for the editor made once.
  const latest = useRef({ onShape, onSubmit });
  useEffect(() => {
    latest.current = { onShape, onSubmit };
  });

  useEffect(() => {
    let shape = shapeOf(EditorState.create({ doc: initial }).doc);
    const submit = () => {
      latest.current.onSubmit();
      return true;
    };
    const editor = new EditorView({
      parent: host.current!,
      state: EditorState.create({
        doc: initial,
        extensions: [
          // Lines end at "\n" only, so that the text comes back exactly as it went in.
          EditorState.lineSeparator.of("\n"),
          history(),
          Prec.highest(
            keymap.of([
              { key: "Ctrl-Enter", run: submit },
              { key: "Meta-Enter", run: submit },
              // A plain line break, as a text area makes it: no indentation carried over.
              { key: "Enter", run: insertNewline },
            ]),
          ),
          keymap.of([...standardKeymap, ...historyKeymap]),
          EditorView.lineWrapping,
          placeholderText(placeholder),
          EditorView.contentAttributes.of({
            spellcheck: "false",
            autocorrect: "off",
            autocapitalize: "off",
            "aria-label": placeholder,
          }),
          EditorView.updateListener.of((update) => {
            if (!update.docChanged) return;
            if (update.transactions.some(edited)) touched.current = true;
            const next = shapeOf(update.state.doc);
            if (next.length !== shape.length || next.blank !== shape.blank) {
              shape = next;
              latest.current.onShape(next);
            }
          }),
        ],
      }),
    });
    view.current = editor;
    editor.focus();
    return () => {
      view.current = null;
      editor.destroy();
    };
    // The editor is made once, with the text it starts from.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useImperativeHandle(handle, () => ({
    text: () => view.current?.state.doc.toString() ?? "",
    prefill(text) {
      const editor = view.current;
      if (!editor || touched.current) return false;
      editor.dispatch({
        changes: { from: 0, to: editor.state.doc.length, insert: text },
        selection: EditorSelection.single(0, text.length),
        annotations: [byPrefill.of(true), Transaction.addToHistory.of(false)],
      });
      return true;
    },
  }));

  return <div className="paste-area" ref={host} />;
}
