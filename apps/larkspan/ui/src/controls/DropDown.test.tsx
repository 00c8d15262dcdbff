// The drop-down's own list: opening, the keys a listbox takes, and where the focus goes.
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useRef, useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { DropDown } from "./DropDown.tsx";
import { choose, openList, optionNames } from "./testDropDown.ts";

const FRUIT = ["Apple", "Banana", "Blueberry", "Cherry"].map((f) => ({
  value: f.toLowerCase(),
  label: f,
}));

function Fruit({
  initial = "banana",
  onChange = () => {},
}: {
  initial?: string;
  onChange?: (value: string) => void;
}) {
  const [value, setValue] = useState(initial);
  const after = useRef<HTMLInputElement>(null);
  return (
    <>
      <DropDown
        label="Fruit"
        title="Pick a fruit"
        options={FRUIT}
        value={value}
        placeholder="Fruit…"
        onChange={(v) => {
          setValue(v);
          onChange(v);
        }}
        focusAfterChoice={after}
      />
      <input aria-label="After" ref={after} />
    </>
  );
}

const control = () => screen.getByRole("combobox", { name: "Fruit" });
const highlighted = () => document.querySelector("[role=option][data-highlighted]")?.textContent;

describe("DropDown", () => {
  it("draws the chosen option closed and every option in the page's own list", async () => {
    render(<Fruit />);
    expect(control()).toHaveTextContent("Banana");
    expect(control()).toHaveAttribute("title", "Pick a fruit");
    expect(await optionNames("Fruit")).toEqual(["Apple", "Banana", "Blueberry", "Cherry"]);
    const list = await openList("Fruit");
    expect(list).toHaveClass("dropdown-list");
    expect(screen.getByRole("option", { name: "Banana" })).toHaveAttribute("aria-selected", "true");
  });

  it("shows the placeholder while no option is chosen, and offers no option for it", async () => {
    render(
      <DropDown
        label="Fruit"
        placeholder="Fruit…"
        value=""
        options={[{ value: "", label: "None" }, ...FRUIT]}
        onChange={() => {}}
      />,
    );
    expect(control()).toHaveTextContent("Fruit…");
    expect(await optionNames("Fruit")).toEqual(["Apple", "Banana", "Blueberry", "Cherry"]);
  });

  it.each([
    ["arrows and Enter", ["{ArrowDown}", "{ArrowDown}", "{Enter}"], "cherry"],
    ["Home", ["{ArrowDown}", "{Home}", "{Enter}"], "apple"],
    ["End", ["{End}", "{Enter}"], "cherry"],
    ["type-ahead", ["bl", "{Enter}"], "blueberry"],
  ])("chooses with %s from the keyboard", async (_, keys, chosen) => {
    const onChange = vi.fn();
    render(<Fruit onChange={onChange} />);
    control().focus();
    await userEvent.keyboard("{Enter}");
    await screen.findByRole("listbox");
    expect(highlighted()).toBe("Banana");
    for (const k of keys) await userEvent.keyboard(k);
    await waitFor(() => expect(screen.queryByRole("listbox")).toBeNull());
    expect(onChange).toHaveBeenCalledWith(chosen);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("closes on Escape without choosing, the key reaching no window listener", async () => {
    const onChange = vi.fn();
    const onWindowKey = vi.fn();
    window.addEventListener("keydown", onWindowKey);
    try {
      render(<Fruit onChange={onChange} />);
      await openList("Fruit");
      await userEvent.keyboard("{ArrowDown}{Escape}");
      await waitFor(() => expect(screen.queryByRole("listbox")).toBeNull());
      expect(onChange).not.toHaveBeenCalled();
      expect(control()).toHaveTextContent("Banana");
      expect(onWindowKey.mock.calls.map(([e]) => e.key)).not.toContain("Escape");
      await waitFor(() => expect(control()).toHaveFocus());
    } finally {
      window.removeEventListener("keydown", onWindowKey);
    }
  });

  it("hands the focus on after a choice, and back to itself after Escape", async () => {
    render(<Fruit />);
    await choose("Fruit", "Cherry");
    expect(control()).toHaveTextContent("Cherry");
    await waitFor(() => expect(screen.getByRole("textbox", { name: "After" })).toHaveFocus());
    await openList("Fruit");
    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(control()).toHaveFocus());
  });
});
