export function StatusBar() {
  return (
    <footer className="statusbar">
      <span>Ready</span>
    </footer>
  );
}
