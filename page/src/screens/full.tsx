// Shown while the service has turned the person away for the day.
import { WAITLIST } from "./plan";

export function FullScreen({ message, onWaitlist }: { message: string; onWaitlist: () => void }) {
  return (
    <main class="centre">
      <section class="card" aria-labelledby="full-heading">
        <h1 id="full-heading">{message}</h1>
        <div class="card-actions">
          <button type="button" class="button button-primary" onClick={onWaitlist}>
            {WAITLIST}
          </button>
        </div>
      </section>
    </main>
  );
}
