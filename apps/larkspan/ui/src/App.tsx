import { Logo } from "./components/Logo.tsx";
import { EmptyScreen } from "./components/EmptyScreen.tsx";
import { StatusBar } from "./components/StatusBar.tsx";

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
