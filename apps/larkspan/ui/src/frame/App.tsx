import { Logo } from "./Logo.tsx";
import { EmptyScreen } from "./EmptyScreen.tsx";
import { StatusBar } from "./StatusBar.tsx";

export function App() {
  return (
    <div className="app">
      <div className="toolbar">
        <span className="logo">
          <Logo size={18} />
          <span>
            Brindle <b>Larkspan</b>
          </span>
        </span>
      </div>
      <div className="tabs" />
      <main className="main">
        <EmptyScreen />
      </main>
      <StatusBar />
    </div>
  );
}
