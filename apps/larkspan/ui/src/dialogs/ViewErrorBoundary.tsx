// Keeps a failing view from taking the frame down.
import { Component, type ReactNode } from "react";

interface State {
  error: Error | null;
}

/** Keeps a failing view from taking the frame down; offers to draw it again. */
export class ViewErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown) {
    console.error("View error:", error);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="placeholder">
        <div>This view hit an error.</div>
        <div className="view-error-message">{error.message}</div>
        <button className="btn" onClick={() => this.setState({ error: null })}>
          Try again
        </button>
      </div>
    );
  }
}
