// A drop-down whose open list the page draws itself: a native <select> opens the toolkit's own
// popup, which ignores the page's theme.
import * as Select from "@radix-ui/react-select";
import { Check, ChevronDown, ChevronUp } from "lucide-react";
import { useRef, type RefObject } from "react";
import "../styles/controls.css";

export interface DropDownOption {
  value: string;
  label: string;
}

interface DropDownProps {
  /** The accessible name of the closed control. */
  label: string;
  options: readonly DropDownOption[];
  /** The chosen option's value; "" shows the placeholder. */
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  className?: string;
  title?: string;
  /** Options and the closed control in the monospace font (expressions, paths). */
  mono?: boolean;
  /** Where the focus goes once a choice closes the list (else back to the control). */
  focusAfterChoice?: RefObject<HTMLElement | null>;
}

/**
 * A combobox button with a listbox under it: arrow keys, Home and End move through the options,
 * Enter or a click chooses one, Escape closes the list without choosing, and typing jumps to the
 * first option starting with the typed text.
 */
export function DropDown({
  label,
  options,
  value,
  onChange,
  placeholder,
  className,
  title,
  mono = false,
  focusAfterChoice,
}: DropDownProps) {
  const look = mono ? " mono" : "";
  // The list keeps the focus inside it while open and gives it back to the control as it
  // closes, so another target can only take it at that moment.
  const chose = useRef(false);
  return (
    <Select.Root
      value={value}
      onValueChange={(v) => {
        chose.current = true;
        onChange(v);
      }}
      onOpenChange={(open) => {
        if (open) chose.current = false;
      }}
    >
      <Select.Trigger
        className={`dropdown${look}${className ? ` ${className}` : ""}`}
        aria-label={label}
        title={title}
      >
        <span className="dropdown-value">
          <Select.Value placeholder={placeholder} />
        </span>
        <Select.Icon className="dropdown-chevron">
          <ChevronDown size={14} aria-hidden />
        </Select.Icon>
      </Select.Trigger>
      <Select.Portal>
        <Select.Content
          className={`dropdown-list${look}`}
          position="popper"
          align="start"
          sideOffset={2}
          // The list's Escape closes only the list, not the search panel or a dialog under it.
          onEscapeKeyDown={(e) => e.stopPropagation()}
          onCloseAutoFocus={(e) => {
            const target = chose.current ? focusAfterChoice?.current : null;
            if (!target) return;
            e.preventDefault();
            target.focus();
          }}
        >
          <Select.ScrollUpButton className="dropdown-scroll">
            <ChevronUp size={14} aria-hidden />
          </Select.ScrollUpButton>
          <Select.Viewport className="dropdown-viewport">
            {/* "" stands for no choice (the placeholder); the list library refuses it as an option. */}
            {options
              .filter((o) => o.value !== "")
              .map((o) => (
                <Select.Item key={o.value} value={o.value} className="dropdown-option">
                  <Select.ItemIndicator className="dropdown-check">
                    <Check size={12} aria-hidden />
                  </Select.ItemIndicator>
                  <Select.ItemText>{o.label}</Select.ItemText>
                </Select.Item>
              ))}
          </Select.Viewport>
          <Select.ScrollDownButton className="dropdown-scroll">
            <ChevronDown size={14} aria-hidden />
          </Select.ScrollDownButton>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}
