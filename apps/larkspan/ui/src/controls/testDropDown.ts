// Driving drop-downs in the unit tests as a user does: open the list, pick an option by its name.
import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";

// jsdom lacks the pointer capture and scrolling calls the list makes as it opens.
const proto = Element.prototype as unknown as Record<string, unknown>;
for (const name of ["hasPointerCapture", "releasePointerCapture", "scrollIntoView"]) {
  proto[name] ??= () => false;
}

/** The listbox shown by the drop-down named `label`, opened with a click. */
export async function openList(label: string): Promise<HTMLElement> {
  await userEvent.click(screen.getByRole("combobox", { name: label }));
  return screen.findByRole("listbox");
}

/** The option names of the drop-down named `label`, in order; the list is closed again. */
export async function optionNames(label: string): Promise<string[]> {
  const list = await openList(label);
  const names = within(list)
    .getAllByRole("option")
    .map((o) => o.textContent ?? "");
  await userEvent.keyboard("{Escape}");
  return names;
}

/** Chooses the option named `option` in the drop-down named `label`. */
export async function choose(label: string, option: string): Promise<void> {
  const list = await openList(label);
  await userEvent.click(within(list).getByRole("option", { name: option }));
}
